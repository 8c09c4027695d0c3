// One BY variable's value in a BY group, as outputs and log messages carry
// it (apart from the BY group code, so that the log can hold it).
#pragma once

#include <string>

namespace platform::data {

// The number (or the missing flag) or the character value cut of trailing
// blanks, and the value formatted and cut of surrounding blanks.
struct ByValue {
  std::string name;
  bool numeric = true;
  bool missing = false;
  double number = 0;
  std::string text;
  std::string formatted;
  bool operator==(const ByValue&) const = default;
};

}  // namespace platform::data
