// Data sets of the stand-in host: the loaded, read-only model of one data
// set (variables and their values), the errors of loading it, and the
// library that finds data sets by name.
//
// For code outside platform/data (the host parser resolving variable names,
// the output system showing BY lines) the parts to use are:
//   - `Dataset`: variables in order (`variable_count`, `variable(i)` with
//     `name`, `type`, `length`, `label`, `format`), `find(name)` (letter case
//     ignored, trailing blanks ignored, -1 when absent), the observation
//     count and the values. A `Dataset` never changes once loaded.
//   - `DataLibrary`: `load(name)` gives a `LoadResult`: the data set or the
//     `DataError` that names the file and line (core/result.h); `is_valid_dataset_name` tells whether a name may be
//     used at all (one or two levels, each a valid name).
// The host-side handle that the module reads (the DatasetHandle record, BY
// groups, readers) is in data/open_dataset.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "data/format.h"
#include "data/number_column.h"
#include "data/observation_lines.h"
#include "data/text_column.h"

namespace platform::data {

enum class VarType : uint8_t { Numeric = 1, Character = 2 };

inline constexpr size_t kMaxNameLength = 32;
inline constexpr size_t kMaxLabelLength = 256;

struct Variable {
  std::string name;
  VarType type = VarType::Numeric;
  int32_t length = 8;  // bytes of a value: 8 numeric, the longest value for character
  std::string label;   // empty when the variable has none
  Format format;       // its width is the formatted width
};

// Why a data set could not be loaded: the file (or in-memory source), the
// 1-based line (0 when the fault is not on one line) and what is wrong.
struct DataError {
  std::string file;
  int64_t line = 0;
  std::string what;
  // "FILE, line N: WHAT" (or "FILE: WHAT" without a line).
  std::string message() const;
};

// The host record of one observation: the record address the module sees
// after a read points at one of these.
struct ObservationRecord {
  int64_t number;  // 1-based observation number in the data set
  int64_t line;    // line of the source where the observation starts (0 in memory)
};

class Dataset {
 public:
  // Built by the loaders below: `numbers` and `texts` have an entry per
  // variable (empty for a variable of the other type) and every column
  // holds one value per observation of `lines`.
  Dataset(std::string name, std::string source, std::vector<Variable> variables, std::vector<NumberColumn> numbers,
          std::vector<TextColumn> texts, ObservationLines lines);

  const std::string& name() const { return name_; }
  const std::string& source() const { return source_; }
  size_t variable_count() const { return variables_.size(); }
  const Variable& variable(size_t i) const { return variables_[i]; }
  const std::vector<Variable>& variables() const { return variables_; }
  int64_t observation_count() const { return lines_.end(); }

  // The variable's number (0-based) by name, letter case and trailing
  // blanks ignored; -1 when there is none.
  int32_t find(std::string_view name) const;

  // The value of numeric variable var in observation obs (0-based).
  double number(size_t var, int64_t obs) const { return numbers_[var][static_cast<size_t>(obs)]; }
  // The values of numeric variable var, one per observation.
  const double* numbers(size_t var) const { return numbers_[var].data(); }
  // The value of character variable var in observation obs, without
  // trailing blanks (read it blank-padded to the variable's length).
  std::string_view text(size_t var, int64_t obs) const { return texts_[var][static_cast<size_t>(obs)]; }
  // The formatted value of variable var in observation obs, exactly its
  // formatted width (or `width` characters, formatted for that width).
  std::string formatted(size_t var, int64_t obs) const;
  std::string formatted(size_t var, int64_t obs, int32_t width) const;

  // The line of the source observation obs starts on (0 in memory).
  int64_t line(int64_t obs) const { return lines_.line(obs); }
  const ObservationLines& lines() const { return lines_; }
  // The host record of observation obs.
  ObservationRecord record(int64_t obs) const { return {obs + 1, line(obs)}; }

  // Where a character variable read from CSV got its type: "FILE, line N,
  // field K holds VALUE, which is not a number" for the first field that
  // holds no number (with how to write a missing value when it is NA); empty
  // when not known (in memory, or numeric). Set by the loader.
  std::string_view character_cause(size_t var) const {
    return var < character_causes_.size() ? std::string_view(character_causes_[var]) : std::string_view();
  }
  void set_character_causes(std::vector<std::string> causes) { character_causes_ = std::move(causes); }

 private:
  std::string name_, source_;
  std::vector<Variable> variables_;
  std::vector<NumberColumn> numbers_;  // per variable; empty for character ones
  std::vector<TextColumn> texts_;      // per variable; empty for numeric ones
  ObservationLines lines_;
  std::vector<std::string> character_causes_;  // per variable, see character_cause
};

// What a check of data set text or names gives: nothing, or the error.
using DataStatus = Result<void, DataError>;

// Either a loaded data set (never null) or the error that stopped the
// load; a failed load leaves nothing behind (a data set loads fully or not
// at all).
using LoadResult = Result<std::shared_ptr<const Dataset>, DataError>;

// Reads a data set from CSV text and optional companion text (see README):
// `csv_source` and `meta_source` name them in error messages.
LoadResult parse_dataset(std::string name, std::string_view csv_text, std::string csv_source,
                         std::string_view meta_text = {}, std::string meta_source = {});

// Builds an in-memory data set column by column, for tests; the columns
// follow the same model as a CSV file (numeric values as doubles with the
// host's missing codes; character values with their length the longest).
class DatasetBuilder {
 public:
  explicit DatasetBuilder(std::string name) : name_(std::move(name)) {}
  DatasetBuilder& numeric(std::string name, std::vector<double> values);
  DatasetBuilder& character(std::string name, std::vector<std::string> values);
  // Companion-file text (labels, formats, value labels) applied at build().
  DatasetBuilder& meta(std::string text) { meta_ = std::move(text); return *this; }
  // Checks names, column lengths and the companion text; never partial.
  LoadResult build() const;

 private:
  struct Column {
    std::string name;
    VarType type;
    std::vector<double> numbers;
    std::vector<std::string> texts;
  };
  std::string name_;
  std::vector<Column> columns_;
  std::string meta_;
};

// True when s is a valid name: a letter or underscore, then letters, digits
// and underscores, at most 32 characters.
bool is_valid_name(std::string_view s);
// True when s is NAME or LIB.NAME with both parts valid names.
bool is_valid_dataset_name(std::string_view s);
// Upper-cased copy (names are compared without letter case).
std::string upper(std::string_view s);

// Finds data sets by name: in-memory ones registered by tests first, then
// NAME.csv (LIB.NAME: LIB/NAME.csv) in the data folder, with the companion
// NAME.meta beside it. File names match without regard to letter case.
// Loaded files are kept for the library's life.
class DataLibrary {
 public:
  explicit DataLibrary(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  void set_folder(std::filesystem::path folder);

  // Registers (or replaces) an in-memory data set under its name.
  void add(std::shared_ptr<const Dataset> dataset);
  // Registers CSV text (and optional companion text) under a name, read at
  // its first load like a file; the name must be valid to be found.
  void add_text(std::string_view name, std::string csv, std::string meta = {});
  // Forgets every in-memory data set and every loaded file.
  void clear();

  // The data set of that name, or the error that names file, line and fault.
  // A file is read once and again only when it changed since.
  LoadResult load(std::string_view name);

  // The paths a name resolves to (NAME.csv and NAME.meta in the folder); the
  // name must be valid.
  std::filesystem::path csv_path(std::string_view name) const;

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::shared_ptr<const Dataset>> memory_;  // by upper-cased name
  std::map<std::string, std::pair<std::string, std::string>> texts_;  // csv, meta

  // A file as it was when it was read: a data set is read again when its
  // CSV or companion file has changed (size or modification time), appeared
  // or gone since.
  struct FileStamp {
    std::filesystem::path path;  // empty: no such file
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
  };
  struct LoadedFile {
    std::shared_ptr<const Dataset> dataset;
    FileStamp csv, meta;
    bool any_names = false;  // read under VALIDVARNAME=ANY
  };
  std::map<std::string, LoadedFile> files_;  // by upper-cased name
  std::map<std::string, LoadedFile> loaded_;  // from texts_, without stamps
  static FileStamp stamp(const std::filesystem::path& path);
};

}  // namespace platform::data
