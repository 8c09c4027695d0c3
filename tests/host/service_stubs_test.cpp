// Every service stub reaches its (vector, slot) through host_root, sets its
// used-vector flag and hands every argument to the entry untouched: the six
// integer registers, the eight vector registers, the stack arguments and al
// (the vector-register count of a variadic call). The entry here is an
// assembly routine that records the registers exactly as it found them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host_api.h"

extern "C" {
struct CapturedRegisters {
  std::uint64_t gp[6];     // rdi rsi rdx rcx r8 r9
  std::uint64_t r10;       // (vector << 16) | slot from the stub
  std::uint64_t rax;       // al: vector registers used by a variadic call
  double xmm[8];
  std::uint64_t stack[2];  // first two stack arguments
};
CapturedRegisters zav_test_captured;
void zav_test_capture_entry();
}

asm(".text\n"
    ".globl zav_test_capture_entry\n"
    "zav_test_capture_entry:\n"
    "  movq %rdi, zav_test_captured+0(%rip)\n"
    "  movq %rsi, zav_test_captured+8(%rip)\n"
    "  movq %rdx, zav_test_captured+16(%rip)\n"
    "  movq %rcx, zav_test_captured+24(%rip)\n"
    "  movq %r8, zav_test_captured+32(%rip)\n"
    "  movq %r9, zav_test_captured+40(%rip)\n"
    "  movq %r10, zav_test_captured+48(%rip)\n"
    "  movq %rax, zav_test_captured+56(%rip)\n"
    "  movsd %xmm0, zav_test_captured+64(%rip)\n"
    "  movsd %xmm1, zav_test_captured+72(%rip)\n"
    "  movsd %xmm2, zav_test_captured+80(%rip)\n"
    "  movsd %xmm3, zav_test_captured+88(%rip)\n"
    "  movsd %xmm4, zav_test_captured+96(%rip)\n"
    "  movsd %xmm5, zav_test_captured+104(%rip)\n"
    "  movsd %xmm6, zav_test_captured+112(%rip)\n"
    "  movsd %xmm7, zav_test_captured+120(%rip)\n"
    "  movq 8(%rsp), %r11\n"
    "  movq %r11, zav_test_captured+128(%rip)\n"
    "  movq 16(%rsp), %r11\n"
    "  movq %r11, zav_test_captured+136(%rip)\n"
    "  movq $0x5eed, %rax\n"
    "  ret\n");

namespace {

// A private root whose every slot is the capturing entry; mcn_main points
// the module at it for the test and back at the platform's root after.
class StubTest : public ::testing::Test {
 protected:
  static constexpr int kVectors = 512;
  static constexpr int kSlots = 512;

  void SetUp() override {
    table_.fill(reinterpret_cast<zav::HostEntry>(&zav_test_capture_entry));
    tables_.fill(table_.data());
    root_.vectors = tables_.data();
    root_.used_vectors = used_.data();
    root_.cached_word_record = &cached_;
    cached_.word = &word_;
    mcn_main(&root_, nullptr);
  }
  void TearDown() override { platform::bind_module(&mcn_main, nullptr); }

  std::array<zav::HostEntry, kSlots> table_{};
  std::array<zav::HostEntry*, kVectors> tables_{};
  std::array<std::uint8_t, kVectors> used_{};
  zav::HostRoot root_{};
  zav::CachedWordRecord cached_{};
  std::int32_t word_ = 0;
};

using Probe = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                                std::uint64_t, double, double, double, double, double, double, double, double,
                                std::uint64_t, std::uint64_t);

TEST_F(StubTest, EveryStubReachesItsSlotSetsItsFlagAndForwardsEveryArgument) {
  ASSERT_GT(zav::host_service_stub_count, 90);
  for (std::int32_t i = 0; i < zav::host_service_stub_count; ++i) {
    const zav::HostServiceStub& stub = zav::host_service_stubs[i];
    SCOPED_TRACE(stub.name);
    used_.fill(0);
    std::memset(&zav_test_captured, 0, sizeof zav_test_captured);
    const auto probe = reinterpret_cast<Probe>(const_cast<void*>(stub.address));
    const std::uint64_t result = probe(0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
                                       0x4444444444444444, 0x5555555555555555, 0x6666666666666666, 1.5, -2.25,
                                       3.125, 1e300, -1e-300, 0.1, 7.0, 8.5, 0x7777777777777777, 0x8888888888888888);
    EXPECT_EQ(result, 0x5eedu);
    EXPECT_EQ(zav_test_captured.r10 & 0xFFFFFFFF, static_cast<std::uint64_t>(stub.vector) << 16 | stub.slot);
    for (int v = 0; v < kVectors; ++v) EXPECT_EQ(used_[v], v == stub.vector ? 1 : 0) << "vector " << v;
    const std::uint64_t gp[6] = {0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
                                 0x4444444444444444, 0x5555555555555555, 0x6666666666666666};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(zav_test_captured.gp[k], gp[k]);
    const double xmm[8] = {1.5, -2.25, 3.125, 1e300, -1e-300, 0.1, 7.0, 8.5};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(zav_test_captured.xmm[k], xmm[k]);
    EXPECT_EQ(zav_test_captured.stack[0], 0x7777777777777777u);
    EXPECT_EQ(zav_test_captured.stack[1], 0x8888888888888888u);
  }
}

TEST_F(StubTest, StubTableMatchesTheServiceTableOfTheHost) {
  const std::vector<platform::ServiceInfo>& host = platform::services();
  ASSERT_EQ(static_cast<std::size_t>(zav::host_service_stub_count), host.size());
  for (std::int32_t i = 0; i < zav::host_service_stub_count; ++i) {
    EXPECT_EQ(host[i].vector, zav::host_service_stubs[i].vector);
    EXPECT_EQ(host[i].slot, zav::host_service_stubs[i].slot);
    EXPECT_STREQ(host[i].name, zav::host_service_stubs[i].name);
  }
}

TEST_F(StubTest, VariadicCallsPassDoublesAndTheirCountUntouched) {
  // The alpha of host_text_from_message_args(CATALOG_PROCEDURE, 744, alpha).
  EXPECT_EQ(host_text_from_message_args(zav::CATALOG_PROCEDURE, 744, 0.05), 0x5eedu);
  EXPECT_EQ(zav_test_captured.gp[0], static_cast<uint64_t>(zav::CATALOG_PROCEDURE));
  EXPECT_EQ(zav_test_captured.gp[1], 744u);
  EXPECT_EQ(zav_test_captured.xmm[0], 0.05);
  EXPECT_EQ(zav_test_captured.rax & 0xFF, 1u);
  EXPECT_EQ(zav_test_captured.r10 & 0xFFFFFFFF, (320u << 16) | 17u);
  EXPECT_EQ(used_[zav::HOST_VECTOR_TEXT], 1);

  // Mixed integers, pointers and doubles, with doubles beyond the registers.
  const char* name = "Mean";
  host_log_message(zav::CATALOG_PROCEDURE, 12, 4, name, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);
  EXPECT_EQ(zav_test_captured.gp[2], 4u);
  EXPECT_EQ(zav_test_captured.gp[3], reinterpret_cast<std::uint64_t>(name));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(zav_test_captured.xmm[k], k + 1.0);
  double ninth;
  std::memcpy(&ninth, &zav_test_captured.stack[0], sizeof ninth);
  EXPECT_EQ(ninth, 9.0);
  EXPECT_EQ(zav_test_captured.rax & 0xFF, 8u);

  // host_text_format with a counted name (%*s) and a text handle (%k).
  host_text_format("%*s = %k", -1, 3, "abc", zav::TextHandle{42});
  EXPECT_EQ(static_cast<std::int32_t>(zav_test_captured.gp[1]), -1);
  EXPECT_EQ(static_cast<std::int32_t>(zav_test_captured.gp[2]), 3);
  EXPECT_EQ(zav_test_captured.gp[4], 42u);
  EXPECT_EQ(zav_test_captured.rax & 0xFF, 0u);
}

}  // namespace
