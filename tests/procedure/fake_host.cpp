// The statement-parsing tests' host root (see fake_host.h).
#include "fake_host.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/module_entry.h"
#include "zav/parse_records.h"

namespace fake_host {
namespace {

// Fills a table of host services with small functions that log their calls or return fixed values,
// and installs that table as the module's host root while a FakeHost lives. The entries are plain
// functions with no object argument, so they find the instance through this pointer, which the
// constructor sets and the destructor clears. Instances must therefore not overlap, since
// destroying one leaves the pointer null for the other.
FakeHost* g_current = nullptr;
constexpr int32_t kVectors = 512;
constexpr int32_t kSlots = 512;

FakeHost& host() { return *g_current; }

// Initial content of every slot, so a call to a service that the constructor did not put in place
// throws instead of jumping through a null pointer.
void unfilled_entry() { throw std::logic_error("fake host: service not served by this test host"); }

[[noreturn]] void end_step(int32_t code, int32_t) { throw StepEnded{code}; }
int32_t condition_pending() { return host().condition; }
void clear_condition(int32_t) { host().condition = 0; }

const char* get_setting(const char* name, int32_t* length) {
  // For another name or an unset value the result is null and *length keeps what the caller had
  // there.
  if (std::strcmp(name, "DEBUG") != 0 || host().debug_setting == nullptr) return nullptr;
  if (length != nullptr) *length = static_cast<int32_t>(std::strlen(host().debug_setting));
  return host().debug_setting;
}

void upcase_text(const char* source, int32_t length, char* destination, zav::EncodingService*) {
  ++host().upcase_calls;
  for (int32_t i = 0; i < length; ++i) destination[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[i])));
}

void log_message(int32_t catalog, int32_t number, ...) {
  LoggedMessage m{catalog, number, {}};
  // Variable arguments are read for this one message only, because reading ones the caller did not
  // pass is undefined; other messages are kept with empty args.
  if (catalog == zav::CATALOG_PROCEDURE && number == 36) {
    va_list ap;
    va_start(ap, number);
    m.args.push_back(va_arg(ap, int32_t));
    m.args.push_back(va_arg(ap, int32_t));
    va_end(ap);
  }
  host().messages.push_back(m);
}

void step_start(void* context) {
  host().calls.push_back(context == kStepContextHandle ? "step_start" : "step_start(other)");
}
void step_register(void* context, void** slot) {
  host().calls.push_back(context == kStepContextHandle ? "step_register" : "step_register(other)");
  host().registered_slot = slot;
}
int64_t value_a(int32_t) { host().calls.push_back("value_a"); return kValueA; }
int64_t value_b(int32_t) { host().calls.push_back("value_b"); return kValueB; }
int64_t value_c(int32_t) { host().calls.push_back("value_c"); return kValueC; }
void line_control(int32_t, int32_t code) { host().calls.push_back("line_control " + std::to_string(code)); }

int32_t bind_function(void* function, void** slot, void* context_handle, void* module) {
  // Recorded before the result is chosen, so a refused binding shows up too; in that case *slot is
  // not written.
  host().bindings.push_back({function, context_handle, module});
  if (host().bind_result != 0) return host().bind_result;
  *slot = kBoundHandle;
  return 0;
}
void* create_parser_handle() { ++host().parser_handles_created; return kParserHandle; }
void run_parser(void* grammar, void* parse_state, int32_t trace, void* argument, int32_t, int32_t) {
  host().runs.push_back({grammar, parse_state, trace, argument});
}
void parser_debug(int32_t, int32_t, int32_t, void*) { ++host().parser_debug_calls; }

void* allocator_allocate(zav::HostAllocator*, uint64_t size, uint32_t flags, uint64_t) {
  return host().allocate(size, flags);
}
void allocator_free(zav::HostAllocator*, void* block, int64_t, int32_t) { host().release(block); }

template <class F>
void put(std::vector<std::vector<zav::HostEntry>>& tables, int32_t vector, int32_t slot, F* entry) {
  // The cast drops the signature, so the compiler cannot check that an entry matches the way its
  // slot is called.
  tables[vector][slot] = reinterpret_cast<zav::HostEntry>(entry);
}

}  // namespace

FakeHost::FakeHost()
    : vectors_(kVectors), tables_(kVectors, std::vector<zav::HostEntry>(kSlots, &unfilled_entry)), used_(kVectors) {
  // These pointers go into the inner vectors' storage, so the later put calls show through them,
  // but resizing a table would leave them dangling.
  for (int32_t v = 0; v < kVectors; ++v) vectors_[v] = tables_[v].data();
  put(tables_, 30, 4, &end_step);
  put(tables_, 30, 30, &condition_pending);
  put(tables_, 30, 38, &clear_condition);
  put(tables_, 30, 41, &get_setting);
  put(tables_, 0, 331, &upcase_text);
  put(tables_, 30, 70, &log_message);
  put(tables_, 30, 132, &step_start);
  put(tables_, 30, 118, &step_register);
  put(tables_, 30, 119, &value_a);
  put(tables_, 30, 116, &value_b);
  put(tables_, 30, 117, &value_c);
  put(tables_, 30, 108, &line_control);
  put(tables_, 0, 76, &bind_function);
  put(tables_, 31, 137, &create_parser_handle);
  put(tables_, 31, 249, &run_parser);
  put(tables_, 31, 309, &parser_debug);

  allocator_.allocate = &allocator_allocate;
  allocator_.free = &allocator_free;
  for (int i = 0; i < 256; ++i) {
    upcase_table[i] = static_cast<uint8_t>(std::toupper(i));
    char_class_table[i] = (i == ' ' || i == '\t') ? 0x08 : 0;
  }
  step_context.current_context = reinterpret_cast<void*>(1);
  step_context.statement_area = &statement_area;
  step_context.context_handle = kStepContextHandle;
  statement_area.record = &statement_record;
  other_context.context_handle = kOtherContextHandle;

  root.vectors = vectors_.data();
  root.used_vectors = used_.data();
  root.step_context = &step_context;
  root.allocator = &allocator_;
  root.work_allocator = &allocator_;
  root.upcase_table = upcase_table;
  root.char_class_table = char_class_table;
  root.encoding = &encoding_record;

  saved_root_ = ::host_root;
  ::host_root = &root;
  g_current = this;
}

FakeHost::~FakeHost() {
  // Frees what the module left allocated; a test looking for leaks must read live_blocks() before
  // this runs.
  for (void* block : live_) std::free(block);
  ::host_root = saved_root_;
  g_current = nullptr;
}

FakeHost& FakeHost::current() { return *g_current; }

void* FakeHost::allocate(uint64_t size, uint32_t flags) {
  allocations.push_back({size, flags});
  // Failed requests count as well, and the initial fail_at_ of -1 never matches. After 3
  // allocations fail_allocation(2) sets fail_at_ to 5: the fourth succeeds, the fifth returns null
  // with condition set to 1, and the sixth succeeds again.
  if (++allocation_count_ == fail_at_) {
    condition = 1;
    return nullptr;
  }
  // A request for 0 bytes still gets one byte, so it yields a distinct block and is not mistaken
  // for a failure.
  void* block = std::calloc(1, size == 0 ? 1 : size);
  // Blocks the host does not clear hold garbage, so a test sees what the module forgot to set.
  if (!zav::allocation_is_zero_filled(flags)) std::memset(block, 0xCD, size);
  live_.insert(block);
  return block;
}

void FakeHost::release(void* block) {
  // erase returns 0 for a block released earlier or never handed out, so the throw comes before
  // std::free could corrupt the heap.
  if (live_.erase(block) == 0) throw std::logic_error("fake host: free of a block it did not allocate");
  std::free(block);
}

}  // namespace fake_host
