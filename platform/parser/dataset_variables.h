// The view of a data set's variables that the statement parser resolves
// variable lists against (names, types, order), a simple in-memory form of
// it, and the source of data sets for DATA= and the default data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace platform::parser {

enum class VariableType { kNumeric = 1, kCharacter = 2 };

// Variables of one data set, numbered 0 to count - 1 in data set order.
class DatasetVariables {
 public:
  virtual ~DatasetVariables() = default;
  virtual std::int32_t variable_count() const = 0;
  virtual std::string_view variable_name(std::int32_t number) const = 0;
  virtual VariableType variable_type(std::int32_t number) const = 0;
  // Where a character variable got its type, for the error that refuses it
  // in a numeric list ("FILE, line N, field K holds VALUE"); empty when
  // not known.
  virtual std::string character_cause(std::int32_t) const { return {}; }
};

// A data set's variables held in memory, for tests and small hosts.
class MemoryVariables final : public DatasetVariables {
 public:
  MemoryVariables() = default;
  explicit MemoryVariables(std::vector<std::pair<std::string, VariableType>> variables)
      : variables_(std::move(variables)) {}
  void add(std::string name, VariableType type) { variables_.emplace_back(std::move(name), type); }
  std::int32_t variable_count() const override { return static_cast<std::int32_t>(variables_.size()); }
  std::string_view variable_name(std::int32_t number) const override { return variables_[number].first; }
  VariableType variable_type(std::int32_t number) const override { return variables_[number].second; }

 private:
  std::vector<std::pair<std::string, VariableType>> variables_;
};

// An opened data set as the parser sees it: the handle that goes into the
// data set slot and the variables lists are resolved against.
struct OpenedDataset {
  void* handle = nullptr;
  const DatasetVariables* variables = nullptr;
  std::string name;
};

// Where DATA= data sets and the default data set come from. `open` gives
// the data set, or a user-facing reason when it cannot be had; the data set
// stays valid until the step ends.
class DatasetSource {
 public:
  virtual ~DatasetSource() = default;
  virtual Result<OpenedDataset> open(const std::string& name, const std::string& options) = 0;
  // The data set most recently used, or false when there is none.
  virtual bool default_dataset(OpenedDataset& out) = 0;
};

// A case-insensitive equality of two names.
bool same_name(std::string_view a, std::string_view b);

}  // namespace platform::parser
