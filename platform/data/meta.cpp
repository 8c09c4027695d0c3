// The companion file of a data set (NAME.meta beside NAME.csv): variable
// labels, display formats and value labels, one statement per line:
//   label NAME "text"
//   format NAME SPEC            (BESTw., w., w.d or $w.)
//   value-label NAME VALUE "text"
// Lines starting with # are comments; empty lines are skipped.
#include <algorithm>

#include "core/shown_text.h"
#include "data/loader_internal.h"
#include "data/values.h"

namespace platform::data::detail {
namespace {

using platform::shown_text;

// Applies label, format and value-label statements to variables that already exist. Each line is
// split into tokens, checked for its statement word, token count and variable, and then changes
// that variable in place. The first error ends the work and returns its line number, while changes
// made by earlier lines stay in vars. Flag vectors indexed like vars remember what this text has
// set: they catch repeated labels and formats, and they steer a last pass that derives a width for
// variables with value labels but no format.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into words and double-quoted strings ("" inside a quoted
// string is one quote). Returns false for an unterminated quote.
bool tokenize(std::string_view line, std::vector<Token>& out) {
  size_t i = 0, n = line.size();
  while (i < n) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
    Token t;
    // A quote opens a string only at the start of a token; inside a word it is an ordinary
    // character, so ab"c is one unquoted token.
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (line[i] == '"') {
          // The doubled quote must be tested before the closing one: "a""b" becomes the single
          // token a"b.
          if (i + 1 < n && line[i + 1] == '"') { t.text += '"'; i += 2; continue; }
          // The closing quote ends the token even when no blank follows, so "a"b gives the two
          // tokens a and b.
          ++i;
          break;
        }
        t.text += line[i++];
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    // An empty quoted string is kept as a token with empty text, which lets a statement set an
    // empty label.
    out.push_back(std::move(t));
  }
  return true;
}

}  // namespace

DataStatus apply_meta(std::vector<Variable>& vars, std::string_view text, const std::string& source) {
  QuietFloatingPoint quiet;  // value labels such as 1e999 must not trap while they are read
  std::vector<bool> has_label(vars.size()), has_format(vars.size()), has_values(vars.size());
  int64_t line_no = 0;
  size_t pos = 0;
  // The test is <= because pos moves one past each line end. Empty text still gets one pass with
  // an empty line, and the last line sets pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    auto err = [&](std::string what) { return DataError{source, line_no, std::move(what)}; };

    std::vector<Token> tok;
    if (!tokenize(line, tok)) return err("unterminated quoted text");
    // A quoted first word that begins with # is no comment; it goes on to the error for quoted
    // statement words.
    if (tok.empty() || (!tok[0].quoted && tok[0].text[0] == '#')) continue;

    std::string keyword = upper(tok[0].text);
    if (tok[0].quoted)
      return err("the statement word \"" + shown_text(tok[0].text) + "\" is in quotes; write label, format or "
                 "value-label without them");
    if (keyword != "LABEL" && keyword != "FORMAT" && keyword != "VALUE-LABEL")
      return err("unknown statement '" + shown_text(tok[0].text) + "' (expected label, format or value-label)");
    // The counts include the statement word itself.
    size_t want = keyword == "VALUE-LABEL" ? 4 : 3;
    if (tok.size() != want)
      return err(keyword == "LABEL"    ? "expected: label NAME \"text\""
                 : keyword == "FORMAT" ? "expected: format NAME SPEC"
                                       : "expected: value-label NAME VALUE \"text\"");
    std::string_view vname = tok[1].text;
    // Names match without regard to case, and the first match is taken.
    auto it = std::find_if(vars.begin(), vars.end(), [&](const Variable& v) { return upper(v.name) == upper(vname); });
    if (tok[1].quoted)
      return err("the variable name \"" + shown_text(vname) + "\" is in quotes; write it without them");
    if (it == vars.end()) return err("the data set has no variable '" + shown_text(vname) + "'");
    Variable& v = *it;
    size_t k = static_cast<size_t>(it - vars.begin());

    if (keyword == "LABEL") {
      // The flag is tested, not the label, so a label the variable had before this call can be
      // replaced once, and an empty label counts as given.
      if (has_label[k]) return err("a second label for " + v.name);
      if (tok[2].text.size() > kMaxLabelLength) return err("the label of " + v.name + " is longer than 256 characters");
      v.label = tok[2].text;
      has_label[k] = true;
    } else if (keyword == "FORMAT") {
      if (has_format[k]) return err("a second format for " + v.name);
      auto f = parse_format(tok[2].text);
      if (!f) return err("'" + shown_text(tok[2].text) + "' is not a format (use BESTw., w., w.d or $w.)");
      bool char_format = f->kind == Format::Kind::Character;
      // Both sides are true for character and false for numeric, so they differ just when format
      // and variable do not match.
      if (char_format != (v.type == VarType::Character))
        return err(f->name() + " is a " + (char_format ? "character" : "numeric") + " format but " + v.name + " is " +
                   (v.type == VarType::Character ? "character" : "numeric"));
      // The assignment below replaces the whole format, so value labels collected so far are moved
      // into the new one first. Without this, a format line after value-label lines would drop
      // them.
      f->value_labels = std::move(v.format.value_labels);
      v.format = std::move(*f);
      has_format[k] = true;
    } else {
      ValueLabel label;
      label.label = tok[3].text;
      if (label.label.size() > kMaxLabelLength) return err("a value label longer than 256 characters");
      if (v.type == VarType::Numeric) {
        if (tok[2].quoted)
          return err("the value \"" + shown_text(tok[2].text) + "\" is in quotes, but " + v.name +
                     " is numeric: write numbers and missing-value codes without quotes");
        const NumberField number = read_number_field(tok[2].text);
        if (number.kind == NumberField::kOutOfRange)
          return err("the number " + shown_text(tok[2].text) + " is out of range");
        if (number.kind != NumberField::kNumber)
          return err("'" + shown_text(tok[2].text) + "' is not a number, but " + v.name + " is numeric");
        label.number = number.value;
        // Labels the variable had before this call are compared too. Equality is by value, so 0
        // and -0 count as the same.
        for (const ValueLabel& l : v.format.value_labels)
          if (same_numeric(l.number, label.number)) return err("a second label for the value " + tok[2].text);
      } else {
        // The value is stored trimmed, and the duplicate test compares the trimmed form.
        label.text = std::string(trim_right(tok[2].text));
        for (const ValueLabel& l : v.format.value_labels)
          if (l.text == label.text) return err("a second label for the value '" + shown_text(tok[2].text) + "'");
      }
      v.format.value_labels.push_back(std::move(label));
      has_values[k] = true;
    }
  }
  // a variable with value labels and no format of its own shows them in full
  for (size_t k = 0; k < vars.size(); ++k) {
    if (!has_values[k] || has_format[k]) continue;
    // Starting at 1 keeps the width positive when every label is empty. Labels "Low" and "Medium"
    // give a width of 6.
    int32_t w = 1;
    for (const ValueLabel& l : vars[k].format.value_labels) w = std::max(w, static_cast<int32_t>(l.label.size()));
    vars[k].format.width = w;
  }
  return {};
}

}  // namespace platform::data::detail
