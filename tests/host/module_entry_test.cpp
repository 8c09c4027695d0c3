// The image information record and the procedure descriptor, byte by byte,
// and what mcn_main keeps and returns; libzavborva.so exports mcn_main alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/module_entry.h"
#include "host_api.h"

namespace {

// Copies the bytes out with memcpy, so a field can be read at any offset without alignment or
// aliasing trouble. T sets how many bytes are read, and nothing checks that they lie inside the
// record.
template <class T>
T read_at(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

// Reads by raw offset instead of by member, so a member that moves or changes size fails here even
// when all code using its name still compiles.
TEST(ModuleEntry, ImageRecordBytes) {
  const auto* r = &zav::image_information_record;
  EXPECT_EQ(read_at<void (*)()>(r, 0x00), &zav::image_hook);
  EXPECT_EQ(read_at<std::uint16_t>(r, 0x08), 0xFFFF);
  EXPECT_EQ(read_at<std::uint16_t>(r, 0x0a), 0);
  EXPECT_EQ(read_at<std::uint32_t>(r, 0x0c), 0x1372u);
  EXPECT_EQ(read_at<std::uint32_t>(r, 0x10), 0x1B72u);
  EXPECT_EQ(read_at<std::uint32_t>(r, 0x14), 0x1772u);
  EXPECT_EQ(read_at<std::uint64_t>(r, 0x18), 0u);
  // 22 characters and two zero bytes.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(r) + 0x20, "ZAV_Image_Information=\0\0", 24), 0);
  EXPECT_EQ(read_at<std::uint32_t>(r, 0x38), 0xb0bdebedu);
  EXPECT_EQ(read_at<std::uint32_t>(r, 0x3c), 8u);
  const char* date = reinterpret_cast<const char*>(r) + 0x5a;
  EXPECT_EQ(std::strlen(date), 11u);  // "Mmm dd yyyy"
  // The word at 0x78 points to 0x90 in the same record, which holds the descriptor's address: two
  // steps from record to descriptor.
  EXPECT_EQ(read_at<const void*>(r, 0x78), reinterpret_cast<const char*>(r) + 0x90);
  EXPECT_NE(read_at<const char*>(r, 0x80), nullptr);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(r) + 0x88, "001\0\0\0\0\0", 8), 0);
  EXPECT_EQ(read_at<const void*>(r, 0x90), &zav::procedure_descriptor_record);
  EXPECT_EQ(read_at<const void*>(r, 0x98), nullptr);
  // Fixes the total size as well: 0xa0 + 328 = 488 bytes.
  EXPECT_EQ(sizeof(zav::ImageInformationRecord) - 0xa0, 328u);
}

TEST(ModuleEntry, ProcedureDescriptorBytes) {
  const auto* d = &zav::procedure_descriptor_record;
  EXPECT_EQ(read_at<std::uint16_t>(d, 0x00), 0);
  EXPECT_EQ(read_at<std::uint16_t>(d, 0x02), 0xFFFF);
  EXPECT_EQ(read_at<std::uint32_t>(d, 0x04), 1024u);
  EXPECT_EQ(read_at<std::uint32_t>(d, 0x08), 1024u);
  // Eight characters and four zero bytes.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(d) + 0x0c, "zavborva\0\0\0\0", 12), 0);
  EXPECT_EQ(read_at<zav::MainHandler>(d, 0x18), &borva_main);
  const std::array<std::uint32_t, 4> tail = {3, 9683, 5499984, 15};
  // Four consecutive words at 0x20, 0x24, 0x28 and 0x2c.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read_at<std::uint32_t>(d, 0x20 + 4 * i), tail[i]);
}

TEST(ModuleEntry, McnMainKeepsTheRootAndReturnsTheMarker) {
  zav::HostRoot root{};
  zav::CachedWordRecord cached{};
  std::int32_t word = 0x5a5a1234;
  cached.word = &word;
  root.cached_word_record = &cached;
  auto* kernel = reinterpret_cast<zav::HostKernel*>(&word);
  root.kernel = kernel;
  int handle = 0;
  const char* marker = mcn_main(&root, &handle);
  EXPECT_EQ(marker, reinterpret_cast<const char*>(&zav::image_information_record) + 0x20);
  EXPECT_EQ(host_root, &root);
  EXPECT_EQ(module_handle, &handle);
  EXPECT_EQ(host_kernel, kernel);
  // The cached value is the word itself, reached through the record's pointer, not its address.
  EXPECT_EQ(cached_host_word, 0x5a5a1234);
  // The host reaches the descriptor relative to the returned address.
  const auto* record = reinterpret_cast<const zav::ImageInformationRecord*>(marker - 0x20);
  // The marker lies 0x20 bytes into the record, at its name text, so stepping back by 0x20 gives
  // the record's start.
  EXPECT_EQ(*record->descriptor_link, &zav::procedure_descriptor_record);
  // The globals now point at locals of this test. Without binding again, later tests in the same
  // process would follow dangling pointers.
  platform::bind_module(&mcn_main, nullptr);  // back to the platform's root
  EXPECT_EQ(host_root, platform::host_root());
}

TEST(ModuleEntry, ConstantEntryFunctions) {
  EXPECT_EQ(zav::dll_entry(), 1);
  EXPECT_FALSE(zav::is_parser_debug_enabled());
  EXPECT_EQ(zav::return_zero(), 0);
}

// The folder of this test program (build/tests).
std::string test_dir() {
  char path[4096];
  // readlink writes no terminating NUL; the byte held back here leaves room for the one added
  // below.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p(path);
  return p.substr(0, p.rfind('/'));
}

TEST(ModuleLibrary, ExportsOnlyMcnMain) {
  // Relies on the build layout: the library sits one folder above the test program.
  const std::string library = test_dir() + "/../libzavborva.so";
  ASSERT_EQ(access(library.c_str(), R_OK), 0) << library << " is not built";
  const std::string command = "nm -D --defined-only " + library;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> symbols;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // The symbol's name is the text after the last blank of an nm line. With no blank, rfind gives
    // npos, and npos + 1 wraps to 0, which keeps the whole line.
    symbols.push_back(s.substr(s.rfind(' ') + 1));
  }
  // Separates a failed nm run from a wrong list of exports.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(symbols, std::vector<std::string>{"mcn_main"});
}

}  // namespace
