// Names for the cases of parameterised tests: the case's index, then a text
// that tells it apart, with every character a test name may not hold turned
// into '_'. A name is the same in every build (never the parameter's bytes),
// so `ctest -R` and CTest's cost records find the same case each time.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace zav_test {

inline std::string case_name(std::size_t index, const std::string& text) {
  std::string name = std::to_string(index);
  if (!text.empty()) name += '_';
  for (unsigned char c : text) name += std::isalnum(c) ? static_cast<char>(c) : '_';
  return name;
}

// For INSTANTIATE_TEST_SUITE_P: each case named by describe(its parameter).
template <class Describe>
auto named_by(Describe describe) {
  return [describe](const auto& info) { return case_name(info.index, describe(info.param)); };
}

}  // namespace zav_test
