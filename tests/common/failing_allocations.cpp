// A shim loaded into a test's quor process (LD_PRELOAD) that makes an
// allocation through operator new fail, as memory running out at that
// point would: ZAV_FAIL_ALLOCATION=N makes the N-th allocation fail (it
// throws std::bad_alloc), counting only those of at least
// ZAV_FAIL_ALLOCATION_MIN bytes when that is set; with
// ZAV_FAIL_ALLOCATION_ONWARDS=1 every later one fails too. Without
// ZAV_FAIL_ALLOCATION nothing fails. Built as a library of its own (not a
// test program): see tests/extra.cmake.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

struct Plan {
  long fail_at = 0;  // 0: never
  std::size_t min_size = 0;
  bool onwards = false;
};

long number(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : 0;
}

const Plan& plan() {
  static const Plan p{number("ZAV_FAIL_ALLOCATION"), static_cast<std::size_t>(number("ZAV_FAIL_ALLOCATION_MIN")),
                      number("ZAV_FAIL_ALLOCATION_ONWARDS") != 0};
  return p;
}

std::atomic<long> counted{0};

bool fails(std::size_t size) {
  const Plan& p = plan();
  if (p.fail_at <= 0 || size < p.min_size) return false;
  const long n = ++counted;
  return n == p.fail_at || (p.onwards && n > p.fail_at);
}

}  // namespace

void* operator new(std::size_t size) {
  if (fails(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, std::align_val_t align) {
  if (fails(size)) throw std::bad_alloc();
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
