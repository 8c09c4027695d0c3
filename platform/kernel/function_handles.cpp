// Host-callable handles of module routines (host_bind_function and
// host_release_function). A handle is a small piece of code of the host's
// own that jumps to the routine, so the host (or the module) calls it with
// the routine's arguments untouched: "movabs $routine, %r11; jmp *%r11",
// r11 being free of arguments in the x86-64 System V convention (rax would
// not do: variadic calls pass the vector-register count in al). Released
// handles are overwritten with int3 before they are reused, so a call
// through a stale handle stops at once instead of reaching a routine. The
// handles a step bound and did not release (a step ended early, in the
// middle of a pass) are released when the step ends, as its memory is.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "host_api.h"
#include "kernel/modelling_host.h"

namespace platform {

namespace {

constexpr std::size_t kThunkSize = 16;
constexpr unsigned char kTrap = 0xCC;

struct HandleStore {
  std::vector<unsigned char*> free_thunks;
  struct Bound {
    void* routine;
    std::int32_t step;  // the step that bound it, 0 outside steps
  };
  std::map<const void*, Bound> live;  // thunk -> routine
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

  bool grow() {
    void* block = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    auto* bytes = static_cast<unsigned char*>(block);
    std::memset(bytes, kTrap, page);
    if (mprotect(block, page, PROT_READ | PROT_EXEC) != 0) return false;
    for (std::size_t at = 0; at + kThunkSize <= page; at += kThunkSize) free_thunks.push_back(bytes + at);
    return true;
  }

  // Rewrites the thunk's bytes (the page is writable only meanwhile).
  void write(unsigned char* thunk, const unsigned char* code) {
    auto* page_start = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(thunk) & ~(page - 1));
    mprotect(page_start, page, PROT_READ | PROT_WRITE);
    std::memcpy(thunk, code, kThunkSize);
    mprotect(page_start, page, PROT_READ | PROT_EXEC);
  }
};

HandleStore& store() {
  static HandleStore s;
  return s;
}

std::int32_t bind_function_entry(void* function, void** handle_slot, void*, void*) {
  if (!handle_slot || !function) return 1;
  HandleStore& s = store();
  if (s.free_thunks.empty() && !s.grow()) return 1;
  unsigned char* thunk = s.free_thunks.back();
  s.free_thunks.pop_back();
  unsigned char code[kThunkSize];
  std::memset(code, kTrap, sizeof code);
  code[0] = 0x49;  // movabs $function, %r11
  code[1] = 0xBB;
  const auto target = reinterpret_cast<std::uint64_t>(function);
  std::memcpy(code + 2, &target, sizeof target);
  code[10] = 0x41;  // jmp *%r11
  code[11] = 0xFF;
  code[12] = 0xE3;
  s.write(thunk, code);
  s.live.emplace(thunk, HandleStore::Bound{function, current_step_number()});
  *handle_slot = thunk;
  return 0;
}

void release_function_entry(void* handle) {
  HandleStore& s = store();
  auto it = s.live.find(handle);
  if (it == s.live.end()) return;
  auto* thunk = static_cast<unsigned char*>(handle);
  unsigned char traps[kThunkSize];
  std::memset(traps, kTrap, sizeof traps);
  s.write(thunk, traps);
  s.live.erase(it);
  s.free_thunks.push_back(thunk);
}

const ServiceRegistrar registrar([] {
  install<service::host_bind_function>(&bind_function_entry);
  install<service::host_release_function>(&release_function_entry);
  add_step_hook({"function handles", nullptr, [](const StepRequest&, StepResult& result) {
                   std::vector<const void*> left;
                   for (const auto& [thunk, bound] : store().live)
                     if (bound.step != 0 && bound.step == result.step_number) left.push_back(thunk);
                   for (const void* thunk : left) release_function_entry(const_cast<void*>(thunk));
                 }});
});

}  // namespace

std::size_t live_function_handles() { return store().live.size(); }

void* bound_function(const void* handle) {
  auto it = store().live.find(handle);
  return it == store().live.end() ? nullptr : it->second.routine;
}

}  // namespace platform
