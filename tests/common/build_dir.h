// The build folder of the running test program (build/tests/test_x is in
// build/tests), where the programs the tests run are built: app/quor,
// tests/fit_harness.
#pragma once

#include <unistd.h>

#include <filesystem>

namespace zav_test {

inline std::filesystem::path build_dir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  return std::filesystem::path(path).parent_path().parent_path();
}

}  // namespace zav_test
