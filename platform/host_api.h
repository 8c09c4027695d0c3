// The stand-in host's public face for the other areas of platform/ (data
// sets, parser, output), for app/quor and for tests. Everything behind it
// lives in platform/core/.
//
// How an area plugs in, without editing platform/core:
//  * Services: install the entry of each service you serve from your own
//    file, typed by the service table:
//        platform::install<platform::service::host_next_by_group>(&my_next_by_group);
//    (or untyped: platform::install_service(vector, slot, entry)). Do it from
//    a function called by a static registrar object in your file, e.g.
//        static const platform::ServiceRegistrar reg([] { install<...>(...); });
//    Every slot nobody installs answers with a host ERROR naming the service
//    (vector, slot, name) and ends the step.
//  * Objects: define classes with define_class / add_method / set_*_entry;
//    the records are laid out as the module's send_message walks them.
//  * Catalogues: add your area's file platform/catalogs/<area>.tsv; all files
//    are embedded at build time and loaded together.
//  * Steps: add_step_hook registers begin/end calls around every step (bind
//    the step's data sets, parse its statements, reset output state).
#pragma once

#include <cfenv>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/by_value.h"
#include "zav/host_records.h"

namespace platform {

// ---------------------------------------------------------------------------
// Host root and services

// The host root handed to mcn_main; every vector table is filled.
zav::HostRoot* host_root();

// Service descriptions from zav/host_services.def.
struct ServiceInfo {
  std::int32_t vector;
  std::int32_t slot;
  const char* name;
};
const std::vector<ServiceInfo>& services();
// The service at (vector, slot), or null when the table has none.
const ServiceInfo* find_service(std::int32_t vector, std::int32_t slot);

// Installs entry at (vector, slot), replacing what was there. vector below
// 512 and slot below 512.
void install_service(std::int32_t vector, std::int32_t slot, zav::HostEntry entry);
// The entry every unfilled slot holds.
zav::HostEntry unfilled_service_entry();

// One type per service, giving its numbers and entry signature.
namespace service {
#define ZAV_HOST_SERVICE(v, s, name, result, parameters) \
  struct name {                                          \
    static constexpr std::int32_t vector = v;            \
    static constexpr std::int32_t slot = s;              \
    using Entry = result(*) parameters;                  \
  };
#include "zav/host_services.def"
}  // namespace service

// Every service the module reaches runs under a ServiceGuard (see "Floating
// point" below): install wraps the entry in a trampoline that opens one.
template <class Service, class Entry = typename Service::Entry>
struct GuardedEntry;

template <class Service, class R, class... A>
struct GuardedEntry<Service, R (*)(A...)> {
  static constexpr bool variadic = false;
  static inline R (*target)(A...) = nullptr;
  static R call(A... a);
};

// A service taking "..." cannot be forwarded: its entry opens the guard
// itself (guarded, below) and is installed with install_self_guarded.
template <class Service, class R, class... A>
struct GuardedEntry<Service, R (*)(A..., ...)> {
  static constexpr bool variadic = true;
};

template <class Service>
void install(typename Service::Entry entry) {
  using Guarded = GuardedEntry<Service>;
  static_assert(!Guarded::variadic, "a service taking ... guards itself: use install_self_guarded");
  Guarded::target = entry;
  install_service(Service::vector, Service::slot, entry ? reinterpret_cast<zav::HostEntry>(&Guarded::call) : nullptr);
}

template <class Service>
void install_self_guarded(typename Service::Entry entry) {
  static_assert(GuardedEntry<Service>::variadic, "install wraps this service in its guard");
  install_service(Service::vector, Service::slot, reinterpret_cast<zav::HostEntry>(entry));
}

// A service whose entry computes no floating point (it moves integers,
// pointers and bytes only) may run without the guard: no trap can arise in
// it, and on some processors the guard's two MXCSR loads cost more than
// such a service does. For the few the module calls once per observation.
template <class Service>
void install_unguarded(typename Service::Entry entry) {
  using Guarded = GuardedEntry<Service>;
  static_assert(!Guarded::variadic, "a service taking ... guards itself: use install_self_guarded");
  Guarded::target = entry;
  install_service(Service::vector, Service::slot, reinterpret_cast<zav::HostEntry>(entry));
}

// The entry installed for Service itself, without its guard (null when none
// was installed through install or install_unguarded): for a test that
// wraps a service.
template <class Service>
typename Service::Entry installed_entry() {
  return GuardedEntry<Service>::target;
}

// Runs its function once at static initialisation: the way an area
// installs its services from its own file.
struct ServiceRegistrar {
  explicit ServiceRegistrar(void (*install_all)()) { install_all(); }
};

// ---------------------------------------------------------------------------
// Memory

// The root's two allocators ("root" and "work").
zav::HostAllocator* root_allocator();
zav::HostAllocator* work_allocator();
// A new named pool; destroy_pool frees it with every block it holds.
zav::HostAllocator* create_pool(const std::string& name, std::uint32_t flags);
std::int32_t destroy_pool(zav::HostAllocator* pool);
// Allocate and free through any host allocator (as the module does).
void* allocate(zav::HostAllocator* allocator, std::uint64_t size, std::uint32_t flags);
void release(zav::HostAllocator* allocator, void* block);

inline constexpr unsigned char POISON_BYTE = 0xA5;

// True when the size bytes at address lie inside one live block of a host
// allocator or pool (strict mode checks bound cells with it).
bool inside_host_block(const void* address, std::uint64_t size);

// The n-th allocation from now (1-based) fails: it returns null and raises
// the condition that host_condition_pending reports. 0 turns it off.
void fail_allocation_at(std::int64_t n);
// Allocations made since the host started.
std::int64_t allocation_count();
// The pending condition (1 after a failed allocation, 0 when clear).
std::int32_t condition_pending();
void clear_condition();

// A block or pool a step left behind.
struct Leftover {
  std::string allocator;  // allocator or pool name
  std::uint64_t size;     // block size; 0 for a pool
  bool is_pool;
};

// ---------------------------------------------------------------------------
// Text handles

zav::TextHandle make_text(std::string_view text);
// The text of a handle, or null for 0 or a value that is no handle.
const std::string* text_of(zav::TextHandle handle);
// The text of a handle, or "" for a bad one.
std::string text_or_empty(zav::TextHandle handle);

// Formats like the host's text and buffer services: %d %i %u %x %c %s %g %f
// %e (with flags, width and precision), %% , %*s and %.*s (an int32 length
// then the characters, not terminated), %k (a text handle). format_length -1
// means NUL-terminated.
std::string format_host_text(const char* format, std::int64_t format_length, va_list args);

// ---------------------------------------------------------------------------
// Catalogues and log

enum class Severity { Note, Warning, Error, Text };
const char* severity_name(Severity s);

// One catalogue message. args lists the kinds of its substitution arguments
// in order: n = name (int32 length, then characters), s = NUL-terminated
// characters, i = int32, d = double, k = text handle. text refers to them as
// %1 .. %9.
struct CatalogMessage {
  std::int32_t catalog;
  std::int32_t number;
  Severity severity;
  std::string args;
  std::string text;
  std::string file;  // catalogue file it came from
};

struct CatalogSet {
  std::map<std::pair<std::int32_t, std::int32_t>, CatalogMessage> messages;
  std::vector<std::string> errors;  // bad lines, conflicting duplicates
};
// Parses catalogue files given as (file name, contents).
CatalogSet parse_catalogs(const std::vector<std::pair<std::string, std::string>>& files);
// The host's catalogues: every file of platform/catalogs, embedded at build
// time, parsed at the first call (a failure to parse them whole, memory
// running out, throws std::bad_alloc and leaves them to the next call).
const CatalogSet& catalogs();
// platform/catalogs/table_templates.txt, embedded at build time beside them.
std::string_view embedded_table_templates_text();
const CatalogMessage* find_message(std::int32_t catalog, std::int32_t number);
// The message's text with the arguments substituted, read from args by its
// signature. An unknown message gives a text saying so.
std::string format_message(std::int32_t catalog, std::int32_t number, va_list args);
// The same for a given message (the catalogue table's or a test's own).
std::string format_catalog_message(const CatalogMessage& message, va_list args);
// The same with no arguments: placeholders stay as they are.
std::string message_text(std::int32_t catalog, std::int32_t number);

struct LogEntry {
  std::int32_t catalog;  // 0 for free text
  std::int32_t number;
  Severity severity;
  std::string text;
  // The BY group the step was in when the message was logged (one value
  // per BY variable); empty outside BY groups.
  std::vector<platform::data::ByValue> by{};
};
// Appends to the running step's log (or the session log between steps) and
// echoes to standard error when echo is on. Inside a step, an entry without
// a BY group gets the one the group source names; an ERROR of a BY group is
// echoed with the group after its text: "... (BY group site=South)".
void log_entry(const LogEntry& entry);
// Where the log learns the BY group the running step is in (the data area
// sets it): the values, empty outside BY groups.
void set_log_by_group_source(std::vector<platform::data::ByValue> (*source)());
// Called with every entry the running step logs, once it is recorded (the
// output area lists the BY line of a group whose analysis failed).
void add_log_listener(void (*listener)(const LogEntry& entry));
// Logs a message of the catalogues with arguments already formatted.
void log_catalog_message(std::int32_t catalog, std::int32_t number, ...);
void set_log_echo(bool on);
// Messages logged outside any step (since the last call).
std::vector<LogEntry> take_session_log();

// Host messages of CATALOG_HOST that the platform logs itself.
inline constexpr std::int32_t HOST_MSG_BIND_FAILED = 54;
inline constexpr std::int32_t HOST_MSG_UNFILLED_SERVICE = 902;
inline constexpr std::int32_t HOST_MSG_FP_TRAP = 903;
inline constexpr std::int32_t HOST_MSG_LEFTOVER_BLOCK = 904;
inline constexpr std::int32_t HOST_MSG_LEFTOVER_POOL = 905;
inline constexpr std::int32_t HOST_MSG_BAD_FREE = 906;
inline constexpr std::int32_t HOST_MSG_UNKNOWN_MESSAGE = 907;
inline constexpr std::int32_t HOST_MSG_INTERNAL_ERROR = 908;
inline constexpr std::int32_t HOST_MSG_STATUS = 909;
inline constexpr std::int32_t HOST_MSG_HANDLER_RETURNED = 910;
inline constexpr std::int32_t HOST_MSG_LEFTOVER_OBJECT = 911;
inline constexpr std::int32_t HOST_MSG_NO_BUILTIN = 912;
inline constexpr std::int32_t HOST_MSG_STEP_CODE = 913;
inline constexpr std::int32_t HOST_MSG_UNKNOWN_OPTION = 914;
inline constexpr std::int32_t HOST_MSG_OUT_OF_MEMORY = 915;
inline constexpr std::int32_t HOST_MSG_CHECK_FAILED = 930;

// ---------------------------------------------------------------------------
// Settings and system options (OPTIONS statements, --option)

// Names are case-insensitive. Values are kept as text.
void set_option(std::string_view name, std::string_view value);
// The value, or null when unset.
const std::string* get_option(std::string_view name);
void clear_options();
// Whether name is a system option some step reads (VALIDVARNAME, THREADS,
// CPUCOUNT, DEBUG, _TESTTHREAD).
bool is_known_option(std::string_view name);
// What OPTIONS statements and --option do: set_option, with a WARNING in
// the log when the name is not a known option (a misspelling, most likely).
void set_system_option(std::string_view name, std::string_view value);

// ---------------------------------------------------------------------------
// Object system

// A method as the platform writes it: the object, the data given at
// registration, the item count and the items. The kind word is the
// platform's own and not passed on.
using MethodFn = std::int32_t (*)(zav::HostObject* object, void* data, std::int64_t count,
                                  zav::ObjectItem* items);

// A class named name below superclass (or a root class); it inherits the
// superclass's built-in entries. bucket_count must be a power of two.
zav::ObjectClass* define_class(const std::string& name, zav::ObjectClass* superclass = nullptr,
                               std::int32_t bucket_count = 16);
const char* class_name(const zav::ObjectClass* object_class);
// A registered method as its unguarded first part sees it: what it hands
// the messages it leaves to the method.
struct BoundMethod;
// The part of a method that answers the messages it can without
// floating-point work (integers, pointers and copies of bytes only). It runs
// before the method and outside its ServiceGuard and returns the status; a
// message it leaves to the method it passes on with call_method (so that
// the common answer costs the dispatch no more than a jump).
using UnguardedFn = std::int32_t (*)(zav::HostObject* object, void* data, std::int64_t count, zav::ObjectItem* items,
                                     const BoundMethod* method);
// A method that computes no floating point at all, as its own unguarded
// first part: it answers every message outside the guard.
template <MethodFn Method>
std::int32_t without_guard(zav::HostObject* object, void* data, std::int64_t count, zav::ObjectItem* items,
                           const BoundMethod*) {
  return Method(object, data, count, items);
}
// The method of `method` on the message, under its ServiceGuard.
std::int32_t call_method(const BoundMethod* method, zav::HostObject* object, std::int64_t count,
                         zav::ObjectItem* items);
// Registers the method of message_id in the class (replacing one there),
// with its unguarded first part when it has one.
void add_method(zav::ObjectClass* object_class, std::int32_t message_id, MethodFn fn, void* data,
                UnguardedFn first = nullptr);
// The two built-in entries. A class that sets neither answers them with a
// host ERROR and STATUS_NO_METHOD.
void set_attribute_entry(zav::ObjectClass* object_class, MethodFn fn, void* data);
void set_release_entry(zav::ObjectClass* object_class, MethodFn fn, void* data);

// The next calls of message_id (the nth, 1-based, counted in the running
// step) answer status without reaching the method; used to refuse objects
// (MSG_CREATE_OBJECT) or make any message fail. Cleared at each step's end.
void inject_message_status(std::int32_t message_id, std::int32_t nth, std::int32_t status);

// Strict-mode bookkeeping of live objects: an object made during a step and
// not untracked by its end is reported as left behind.
void track_object(zav::HostObject* object, const std::string& what);
void untrack_object(zav::HostObject* object);

// ---------------------------------------------------------------------------
// Floating point

// The floating-point exceptions unmasked while the module's code runs.
int step_traps();
// The exceptions unmasked now, in either arithmetic unit.
int enabled_traps();
// Unmasks exactly these exceptions for the module's arithmetic. On x86-64
// that is the SSE unit, where every double of the module and the host is
// computed; the x87 unit (long double only, which neither uses) stays
// masked, because switching its traps costs a ServiceGuard more than the
// rest of it together.
void enable_traps(int exceptions);
// How the log names a trap of these exceptions ("division by zero").
const char* trap_name(int exceptions);

// Thrown by ServiceGuard::leave when a host service raised an exception the
// module runs trapped; the step runner ends the step as a trap does.
struct StepTrapped {
  int exceptions;
};

// The span of one host service called by the module: masks every trap and
// clears the flags on entry; on the way out (leave, or the destructor when
// the step ends by unwinding) gives the module back its traps and flags.
// leave() ends the running step with StepTrapped when the service raised an
// exception among the module's traps.
class ServiceGuard {
 public:
  ServiceGuard();
  ~ServiceGuard();
  ServiceGuard(const ServiceGuard&) = delete;
  ServiceGuard& operator=(const ServiceGuard&) = delete;
  void leave();

 private:
  int restore();  // the trapped exceptions the service raised
  int traps_;
  bool restored_ = false;
#if defined(__x86_64__)
  std::uint32_t mxcsr_ = 0;  // the module's SSE traps and flags at entry
  bool whole_x87_ = false;   // env_ holds the whole x87 environment, not only its control word
#endif
  std::fenv_t env_{};  // the module's environment at entry (x86-64: its x87 part)
};

// Masks the floating-point traps for its lifetime (host code that computes
// with module values, such as formatting or comparing doubles that may be
// missing values) and restores them after clearing the flags it raised.
// It switches the environment as a ServiceGuard does, which costs next to
// nothing inside a service, where the traps are masked already.
class FpTrapsMasked {
 public:
  FpTrapsMasked() = default;
  FpTrapsMasked(const FpTrapsMasked&) = delete;
  FpTrapsMasked& operator=(const FpTrapsMasked&) = delete;

 private:
  ServiceGuard masked_;  // never left: its destructor only restores
};

// Runs body under a ServiceGuard and returns what it returns.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
  ServiceGuard guard;
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    guard.leave();
  } else {
    auto result = body();
    guard.leave();
    return result;
  }
}

template <class Service, class R, class... A>
R GuardedEntry<Service, R (*)(A...)>::call(A... a) {
  return guarded([&]() -> R { return target(a...); });
}

// ---------------------------------------------------------------------------
// Steps

// Thrown by host_end_step and caught by the step runner. It is not a
// std::exception, so no catch of standard exceptions in between takes it.
struct StepEnded {
  std::int32_t code;
};
// Ends the running step with code; never returns.
[[noreturn]] void end_step(std::int32_t code);

// What a step is given.
struct StepRequest {
  std::string procedure;    // "BORVA"
  std::string statements;   // the step's statements after the procedure keyword, up to RUN;
  std::int32_t first_line = 1;  // line of the procedure statement in the program
  std::string data_dir;     // where data sets are found
  std::map<std::string, std::string> inline_datasets;  // upper-case name -> CSV text (tests)
  bool strict = false;      // report blocks and objects left behind
  bool graphics = true;
  std::string out_dir;
  bool verbose = false;     // the log says more of how the run went (syntax repairs' costs)
};

// What a step left: its return code, log and leftovers; areas keep their
// own records (output) keyed by step number.
struct StepResult {
  std::int32_t step_number = 0;
  std::int32_t return_code = 0;
  bool ended_by_end_step = false;
  bool trapped = false;
  std::vector<LogEntry> log;
  std::vector<Leftover> leftovers;
  std::vector<std::string> leftover_objects;
};

// The step being run (null between steps).
const StepRequest* current_step();
std::int32_t current_step_number();

// Begin and end calls around every step, in registration order (end in
// reverse). end runs also after a trap or an early end.
struct StepHook {
  std::string name;
  std::function<void(const StepRequest&)> begin;
  std::function<void(const StepRequest&, StepResult&)> end;
};
void add_step_hook(StepHook hook);

// Runs one step: sets up its step context, calls the descriptor's main
// handler with the traps of step_traps() unmasked, catches host_end_step and
// floating-point traps, runs the hooks and reclaims the step's memory.
StepResult run_step(const zav::ProcedureDescriptor& procedure, const StepRequest& request);

// ---------------------------------------------------------------------------
// Programs

// One step of a program file, or an OPTIONS statement between steps.
struct ProgramItem {
  enum class Kind { Step, Options } kind;
  std::string procedure;   // upper-cased keyword of a step
  std::string statements;  // step: the statements after the keyword, comments removed
  std::vector<std::pair<std::string, std::string>> options;  // OPTIONS name=value pairs
  std::int32_t line;       // line where it begins
};
struct Program {
  std::vector<ProgramItem> items;
  std::vector<std::string> errors;  // unreadable program: unterminated comment, bad OPTIONS
};
// Splits a program text into steps and OPTIONS statements.
Program split_program(std::string_view text);

// The loaded module: the image record reached through mcn_main's marker.
struct ModuleImage {
  const zav::ImageInformationRecord* image = nullptr;
  const zav::ProcedureDescriptor* procedure = nullptr;
};
// Binds a module whose mcn_main is given: calls it with the host root and
// handle, follows the marker to the image record and its descriptor.
ModuleImage bind_module(const char* (*mcn_main)(zav::HostRoot*, void*), void* handle);

// What every step of a run is given besides its statements.
struct RunSettings {
  std::string data_dir;  // where data sets are found
  bool graphics = true;
  std::string out_dir;
  bool strict = false;
  bool verbose = false;  // StepRequest::verbose
  std::map<std::string, std::string> inline_datasets;  // upper-case name -> CSV text (tests)
  std::int64_t fail_allocation = 0;  // the n-th allocation of each step fails (tests)
};

// Reads the tables every step reads, once: the catalogues and the table
// templates of the listing (output/table_templates.h). run_steps calls it before the first step, where
// memory running out (std::bad_alloc, thrown on) ends the run rather than
// leaving a step with part of a table.
void load_host_tables();

// Called after each step with its program item and what it left.
using StepObserver = std::function<void(const ProgramItem& item, const StepResult& result)>;

// The one step loop of the host, for quor and the tests: runs the items of
// program in order with the module's procedure. An OPTIONS item sets its
// options for the steps after it; each step runs with run_step, its return
// code is logged after it (HOST_MSG_STEP_CODE, between steps) and then the
// observer sees it. Returns one result per step. The host's tables are
// loaded first (load_host_tables).
std::vector<StepResult> run_steps(const zav::ProcedureDescriptor& procedure, const Program& program,
                                  const RunSettings& settings, const StepObserver& observer = {});

// True when a step's return code counts as a failure of the run (above
// RC_WARNING, or negative).
bool step_failed(const StepResult& result);

// ---------------------------------------------------------------------------
// In-process runs for tests

struct RunOptions {
  std::map<std::string, std::string> datasets;  // name -> CSV text
  std::map<std::string, std::string> options;   // system options
  bool strict = true;
  std::int64_t fail_allocation = 0;  // the n-th allocation of the step fails
  bool graphics = true;              // the output manager's graphics attribute
};

// Runs every step of program against the module linked into the test (its
// mcn_main), with in-memory data sets, through run_steps; returns one result
// per step. OPTIONS statements apply to the steps after them.
std::vector<StepResult> run_program(std::string_view program, const RunOptions& options = {});

// Puts the host back to its start (options, pools, injections, texts kept).
void reset_host();

}  // namespace platform
