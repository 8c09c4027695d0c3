// Reading a data set from CSV text: fields (quoted or not) with the line
// each row starts on, the variable names of the first line, the type and
// length of each variable from its values, and the values themselves.
#include <algorithm>

#include "data/dataset.h"
#include "data/loader_internal.h"
#include "data/missing.h"

namespace zav::data {
namespace {

struct Field {
  std::string text;
  bool quoted = false;
};

struct Row {
  int64_t line = 0;
  std::vector<Field> fields;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits CSV text into rows of fields. Fields are separated by commas and
// rows by line ends (LF or CRLF); a field in double quotes may hold commas,
// line ends and doubled quotes. Unquoted fields lose surrounding blanks;
// quoted ones keep their text exactly. Empty lines are skipped.
std::optional<DataError> split_rows(std::string_view s, const std::string& source, std::vector<Row>& rows) {
  int64_t line = 1;
  size_t i = 0, n = s.size();
  while (i < n) {
    // an empty line (LF or CRLF alone) holds no row
    if (s[i] == '\n') { ++line; ++i; continue; }
    if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') { ++line; i += 2; continue; }
    Row row;
    row.line = line;
    for (;;) {
      Field f;
      while (i < n && is_blank(s[i])) ++i;
      if (i < n && s[i] == '"') {
        int64_t open_line = line;
        f.quoted = true;
        ++i;
        for (;;) {
          if (i >= n)
            return DataError{source, open_line, "unterminated quoted field (the quote opened here is never closed)"};
          char c = s[i];
          if (c == '"') {
            if (i + 1 < n && s[i + 1] == '"') { f.text += '"'; i += 2; continue; }
            ++i;
            break;
          }
          if (c == '\n') ++line;
          f.text += c;
          ++i;
        }
        while (i < n && is_blank(s[i])) ++i;
        if (i < n && s[i] != ',' && s[i] != '\n' && !(s[i] == '\r' && i + 1 < n && s[i + 1] == '\n'))
          return DataError{source, line, "unexpected text after a closing quote"};
      } else {
        size_t b = i;
        while (i < n && s[i] != ',' && s[i] != '\n' && !(s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')) ++i;
        size_t e = i;
        while (e > b && is_blank(s[e - 1])) --e;
        f.text.assign(s.substr(b, e - b));
      }
      row.fields.push_back(std::move(f));
      if (i < n && s[i] == ',') { ++i; continue; }
      // end of the row: a line end or the end of the text
      if (i < n && s[i] == '\r') ++i;
      if (i < n && s[i] == '\n') { ++i; ++line; }
      break;
    }
    rows.push_back(std::move(row));
  }
  return std::nullopt;
}

}  // namespace

LoadResult parse_dataset(std::string name, std::string_view csv_text, std::string csv_source,
                         std::string_view meta_text, std::string meta_source) {
  auto fail = [](DataError e) { return LoadResult{nullptr, std::move(e)}; };
  if (csv_text.size() >= 3 && csv_text.substr(0, 3) == "\xEF\xBB\xBF") csv_text.remove_prefix(3);
  std::vector<Row> rows;
  if (auto e = split_rows(csv_text, csv_source, rows)) return fail(*e);
  if (rows.empty()) return fail({csv_source, 0, "the file is empty: its first line must hold the variable names"});

  const Row& header = rows[0];
  std::vector<Variable> vars(header.fields.size());
  for (size_t j = 0; j < vars.size(); ++j) vars[j].name = header.fields[j].text;
  if (auto e = detail::check_names(vars, csv_source, header.line)) return fail(*e);

  const size_t width = vars.size();
  for (size_t r = 1; r < rows.size(); ++r)
    if (rows[r].fields.size() != width)
      return fail({csv_source, rows[r].line,
                   "the row has " + std::to_string(rows[r].fields.size()) + " fields where the first line names " +
                       std::to_string(width) + " variables"});

  const size_t obs = rows.size() - 1;
  std::vector<std::vector<double>> numbers(width);
  std::vector<std::vector<std::string>> texts(width);
  for (size_t j = 0; j < width; ++j) {
    // numeric when every field parses as a number or a missing-value code
    std::vector<double> col;
    col.reserve(obs);
    bool numeric = true;
    for (size_t r = 1; r < rows.size() && numeric; ++r) {
      auto v = detail::parse_number_field(rows[r].fields[j].text);
      if (v) col.push_back(*v); else numeric = false;
    }
    Variable& v = vars[j];
    if (numeric) {
      v.type = VarType::Numeric;
      v.length = 8;
      numbers[j] = std::move(col);
      continue;
    }
    std::vector<std::string> tcol;
    tcol.reserve(obs);
    size_t longest = 1;
    for (size_t r = 1; r < rows.size(); ++r) {
      const Field& f = rows[r].fields[j];
      std::string_view t = trim_right(f.text);
      if (!f.quoted && t == ".") t = {};  // "." is the missing (blank) value here too
      if (t.size() > static_cast<size_t>(kMaxCharacterLength))
        return fail({csv_source, rows[r].line, "the value of " + v.name + " is longer than 32767 bytes"});
      longest = std::max(longest, t.size());
      tcol.emplace_back(t);
    }
    v.type = VarType::Character;
    v.length = static_cast<int32_t>(longest);
    v.format.kind = Format::Kind::Character;
    v.format.width = v.length;
    texts[j] = std::move(tcol);
  }
  if (!meta_text.empty())
    if (auto e = detail::apply_meta(vars, meta_text, meta_source)) return fail(*e);

  std::vector<int64_t> lines;
  lines.reserve(obs);
  for (size_t r = 1; r < rows.size(); ++r) lines.push_back(rows[r].line);
  return {std::make_shared<const Dataset>(std::move(name), std::move(csv_source), std::move(vars),
                                          std::move(numbers), std::move(texts), std::move(lines)),
          std::nullopt};
}

}  // namespace zav::data
