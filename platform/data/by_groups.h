// BY groups of a data set: the keys (variables, each ascending or
// DESCENDING), the NOTSORTED choice, and the split of the observations into
// groups with the check that sorted groups come in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/by_value.h"
#include "data/dataset.h"

namespace platform::data {

struct ByKey {
  int32_t variable = 0;  // 0-based variable number
  bool descending = false;
};

// Compares observation a with observation b over the keys (the order BY
// groups and data set sorts use): the first key that differs decides, its
// sign turned for DESCENDING; numbers in the host's order (missing values
// first), character values byte by byte with trailing blanks ignored.
int compare_keys(const Dataset& ds, const std::vector<ByKey>& keys, int64_t a, int64_t b);

// Splits the observations of ds into BY groups: a group is a run of
// observations with equal key values (numbers equal or missing values of
// the same code; character values equal up to trailing blanks). Unless
// notsorted, every group must come after the one before it in the keys'
// order (missing values first, numbers by value, character values by their
// bytes; DESCENDING reverses a key); the first observation out of order is
// an error naming the source, its line and both key values. On success
// `starts` holds the first observation of every group and then the
// observation count.
DataStatus split_by_groups(const Dataset& ds, const std::vector<ByKey>& keys, bool notsorted,
                           std::vector<int64_t>& starts);

// The BY variables' values in the group of an observation.
std::vector<ByValue> by_values(const Dataset& ds, const std::vector<ByKey>& keys, int64_t obs);

// The BY line of values: "g=1 h=A".
std::string by_line(const std::vector<ByValue>& values);
// The BY line of the group that observation obs belongs to.
std::string by_line(const Dataset& ds, const std::vector<ByKey>& keys, int64_t obs);

}  // namespace platform::data
