// Splitting a data set into BY groups and checking their order.
#include "data/by_groups.h"

#include <cstring>

#include "data/values.h"

namespace platform::data {
namespace {

// A string of blanks alone returns early, since find_first_not_of then gives npos and there is no
// range to cut.
std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

// The variable numbers must already be in range, as nothing here checks them; with no keys, all
// observations compare equal.
int compare_keys(const Dataset& ds, const std::vector<ByKey>& keys, int64_t a, int64_t b) {
  for (const ByKey& k : keys) {
    auto v = static_cast<size_t>(k.variable);
    int c = ds.variable(v).type == VarType::Numeric ? compare_numeric(ds.number(v, a), ds.number(v, b))
                                                    : compare_padded(ds.text(v, a), ds.text(v, b));
    if (c != 0) return k.descending ? -c : c;
  }
  return 0;
}

std::vector<ByValue> by_values(const Dataset& ds, const std::vector<ByKey>& keys, int64_t obs) {
  std::vector<ByValue> out;
  for (const ByKey& k : keys) {
    auto v = static_cast<size_t>(k.variable);
    ByValue b;
    b.name = ds.variable(v).name;
    b.numeric = ds.variable(v).type == VarType::Numeric;
    if (b.numeric) {
      b.number = ds.number(v, obs);
      b.missing = is_missing(b.number);
    } else {
      // Leading blanks stay in the text because they count when keys are compared; the formatted
      // value below loses them at both ends.
      b.text = std::string(trim_right(ds.text(v, obs)));
    }
    b.formatted = trimmed(ds.formatted(v, obs));
    out.push_back(std::move(b));
  }
  return out;
}

std::string by_line(const std::vector<ByValue>& values) {
  std::string out;
  for (const ByValue& b : values) out += (out.empty() ? "" : " ") + b.name + "=" + b.formatted;
  return out;
}

std::string by_line(const Dataset& ds, const std::vector<ByKey>& keys, int64_t obs) {
  return by_line(by_values(ds, keys, obs));
}

DataStatus split_by_groups(const Dataset& ds, const std::vector<ByKey>& keys, bool notsorted,
                           std::vector<int64_t>& starts) {
  starts.clear();
  const int64_t n = ds.observation_count();
  // Checked before any comparison, because compare_keys casts the number to size_t and a negative
  // one would become a huge index.
  for (const ByKey& k : keys)
    if (k.variable < 0 || static_cast<size_t>(k.variable) >= ds.variable_count())
      return DataError{ds.source(), 0, "BY variable number " + std::to_string(k.variable) + " does not exist"};
  for (int64_t i = 0; i < n; ++i) {
    if (i == 0) { starts.push_back(0); continue; }
    // Comparing neighbours is enough to prove the whole order. Under NOTSORTED a change in either
    // direction starts a group, so the same key values can head several groups.
    int c = compare_keys(ds, keys, i - 1, i);
    if (c == 0) continue;
    if (c > 0 && !notsorted) {
      int64_t line = ds.line(i);
      // Messages count observations from 1: a break at i = 4 reads "observation 5 comes after
      // observation 4".
      std::string what = "observation " + std::to_string(i + 1) + " (" +
                         by_line(ds, keys, i) + ") comes after observation " + std::to_string(i) + " (" +
                         by_line(ds, keys, i - 1) + "); sort the data set by the BY variables";
      bool any_descending = false;
      for (const ByKey& k : keys) any_descending |= k.descending;
      what += any_descending ? ", or give NOTSORTED" : ", or give DESCENDING or NOTSORTED";
      // A failed split leaves no partial groups behind.
      starts.clear();
      return DataError{ds.source(), line, what};
    }
    starts.push_back(i);
  }
  // The closing count lets group g run from starts[g] up to starts[g + 1]: keys 1, 1, 2 give 0, 2,
  // 3. An empty data set gives just 0, meaning no groups.
  starts.push_back(n);
  return {};
}

}  // namespace platform::data
