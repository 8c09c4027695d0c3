// The host root and its service vector tables. Every slot of every table
// starts as the unfilled-service entry, which logs a host ERROR naming the
// service and ends the step; areas install their real entries with
// install_service (see host_api.h).
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/host_internal.h"
#include "host_api.h"

// The unfilled-service entry: the module's stubs leave (vector << 16) | slot
// in r10; hand it to the reporter as its one argument. The reporter never
// returns (it ends the step), so this is a tail jump.
extern "C" [[noreturn]] void zav_platform_report_unfilled(std::uint32_t packed);
asm(".text\n"
    ".p2align 4\n"
    ".globl zav_platform_unfilled_entry\n"
    ".hidden zav_platform_unfilled_entry\n"
    ".type zav_platform_unfilled_entry, @function\n"
    "zav_platform_unfilled_entry:\n"
    "  movl %r10d, %edi\n"
    "  jmp zav_platform_report_unfilled\n"
    ".size zav_platform_unfilled_entry, .-zav_platform_unfilled_entry\n");
extern "C" void zav_platform_unfilled_entry();

namespace platform {

namespace {

constexpr std::int32_t kVectorCount = 512;
constexpr std::int32_t kSlotCount = 512;

using Table = std::array<zav::HostEntry, kSlotCount>;

struct RootStorage {
  zav::HostRoot root{};
  std::array<zav::HostEntry*, kVectorCount> vectors{};
  std::array<std::uint8_t, kVectorCount> used{};
  std::array<std::unique_ptr<Table>, kVectorCount> tables;
  Table unfilled;  // shared by vectors nobody installs into
  zav::StepContext step_context{};
  zav::StatementArea statement_area{};
  zav::StatementRecord statement_record{};
  zav::HostConstants constants{};
  zav::EncodingRecord encoding{};
  zav::CachedWordRecord cached_record{};
  std::int32_t cached_word = 0;
  std::array<std::uint8_t, 256> upcase{};
  std::array<std::uint8_t, 256> char_class{};

  RootStorage() {
    unfilled.fill(&zav_platform_unfilled_entry);
    vectors.fill(unfilled.data());
    root.vectors = vectors.data();
    root.used_vectors = used.data();
    for (int c = 0; c < 256; ++c) {
      upcase[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
      char_class[c] = static_cast<std::uint8_t>(c == ' ' || c == '\t' ? zav::CHAR_CLASS_BLANK : 0);
    }
    root.upcase_table = upcase.data();
    root.char_class_table = char_class.data();
    const std::uint64_t missing = zav::MISSING_STANDARD_BITS;
    std::memcpy(&constants.standard_missing_value, &missing, sizeof missing);
    root.constants = &constants;
    root.encoding = &encoding;  // no encoding service: the upcase table serves
    cached_record.word = &cached_word;
    root.cached_word_record = &cached_record;
    step_context.current_context = reinterpret_cast<void*>(std::uintptr_t{1});
    step_context.statement_area = &statement_area;
    statement_area.record = &statement_record;
    step_context.context_handle = &step_context;
    root.step_context = &step_context;
    root.kernel = nullptr;  // the modelling library's kernel is not served
  }
};

RootStorage& storage() {
  static RootStorage s;
  return s;
}

std::vector<ServiceInfo> build_services() {
  std::vector<ServiceInfo> list;
#define ZAV_HOST_SERVICE(v, s, name, result, parameters) list.push_back({v, s, #name});
#include "zav/host_services.def"
  return list;
}

}  // namespace

zav::HostRoot* host_root() {
  RootStorage& s = storage();
  init_allocators(s.root);
  return &s.root;
}

zav::StepContext* host_step_context() { return &storage().step_context; }

const std::vector<ServiceInfo>& services() {
  static const std::vector<ServiceInfo> list = build_services();
  return list;
}

const ServiceInfo* find_service(std::int32_t vector, std::int32_t slot) {
  for (const ServiceInfo& s : services()) {
    if (s.vector == vector && s.slot == slot) return &s;
  }
  return nullptr;
}

void install_service(std::int32_t vector, std::int32_t slot, zav::HostEntry entry) {
  if (vector < 0 || vector >= kVectorCount || slot < 0 || slot >= kSlotCount) {
    std::fprintf(stderr, "host: install_service(%d, %d) is outside the vector tables\n", vector, slot);
    std::abort();
  }
  RootStorage& s = storage();
  if (!s.tables[vector]) {
    s.tables[vector] = std::make_unique<Table>(s.unfilled);
    s.vectors[vector] = s.tables[vector]->data();
  }
  (*s.tables[vector])[slot] = entry ? entry : &zav_platform_unfilled_entry;
}

zav::HostEntry unfilled_service_entry() { return &zav_platform_unfilled_entry; }

}  // namespace platform

// Logs which service the module reached that this host does not serve, and
// ends the step with RC_SYSTEM_ERROR.
extern "C" void zav_platform_report_unfilled(std::uint32_t packed) {
  const platform::ServiceGuard guard;
  const auto vector = static_cast<std::int32_t>(packed >> 16);
  const auto slot = static_cast<std::int32_t>(packed & 0xFFFF);
  const platform::ServiceInfo* info = platform::find_service(vector, slot);
  platform::log_catalog_message(zav::CATALOG_HOST, platform::HOST_MSG_UNFILLED_SERVICE,
                                info ? info->name : "(not in the service table)", vector, slot);
  platform::end_step(zav::RC_SYSTEM_ERROR);
}
