// Texts of the module's read-only data (string literals, constant arrays)
// against texts in writable memory, which a remembered address alone must
// not stand for.
#include "host/read_only_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zav {
namespace {

char read_only_test_writable[] = "Y%d";
const char read_only_test_constant[] = "CIBandLCL%d";

TEST(ReadOnlyText, LiteralsAndConstantsAreReadOnlyAndWritableMemoryIsNot) {
  EXPECT_TRUE(in_module_read_only_data("_VARNAME"));
  EXPECT_TRUE(in_module_read_only_data(read_only_test_constant));
  EXPECT_TRUE(in_module_read_only_data(read_only_test_constant + 4));

  EXPECT_FALSE(in_module_read_only_data(read_only_test_writable));  // a static array the code may write
  char work[16] = "Y%d";
  EXPECT_FALSE(in_module_read_only_data(work));  // the stack
  const auto heap = std::make_unique<char[]>(16);
  EXPECT_FALSE(in_module_read_only_data(heap.get()));
  const std::string long_text(64, 'x');
  EXPECT_FALSE(in_module_read_only_data(long_text.c_str()));
  EXPECT_FALSE(in_module_read_only_data(nullptr));
}

}  // namespace
}  // namespace zav
