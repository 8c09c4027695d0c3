// The fit step's checks of its variables and its --order word
// (fit_data_checks.h).
#include "fit_data_checks.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace fit_harness {

namespace {

// The cast to unsigned char comes first because toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Compares without regard to case, so "Age" and "AGE" count as one variable in every check that
// uses it.
bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == upper(name); });
}

// Why the variable cannot take the role, or empty when it can.
std::string check_one(const platform::data::Dataset& data, const std::string& name, const std::string& role,
                      bool numeric_only) {
  // A negative position means the name is absent, so it is tested before the position is cast to
  // an index.
  const int32_t at = data.find(name);
  if (at < 0) return "the data have no variable " + name + " (" + role + ")";
  if (numeric_only && data.variable(static_cast<size_t>(at)).type != platform::data::VarType::Numeric)
    return "the " + role + " " + name + " is character; it must be numeric";
  return {};
}

}  // namespace

// Appends to the lists in *v without clearing them. Without "=", substr takes the whole text:
// every word becomes a response and the effects stay empty.
void model_variables(const std::string& model, FitVariables* v) {
  const size_t eq = model.find('=');
  std::istringstream left(model.substr(0, eq));
  for (std::string w; left >> w;) v->responses.push_back(w);
  if (eq == std::string::npos) return;
  // Effects: a*b crossed, b(a) nested; every name between the operators is
  // a variable (the intercept is none).
  std::string right = model.substr(eq + 1);
  // Turning the operators into blanks leaves only names to split: "a*b c(a)" becomes "a b c a ",
  // which gives a, b and c. The nesting is lost, so check_model_text works on the raw text
  // instead.
  for (char& c : right)
    if (c == '*' || c == '(' || c == ')') c = ' ';
  std::istringstream names(right);
  for (std::string w; names >> w;)
    if (upper(w) != "INTERCEPT" && !contains(v->effects, w)) v->effects.push_back(w);
}

// A text without "=" passes here; fit_step refuses it before calling.
std::string check_model_text(const std::string& model, const std::vector<std::string>& classes) {
  const size_t eq = model.find('=');
  if (eq == std::string::npos) return {};
  std::istringstream words(model.substr(eq + 1));
  // Blanks end an effect, so "b (a)" is read as "b" and "(a)", and the second is refused for
  // having nothing before "(".
  for (std::string effect; words >> effect;) {
    const std::string named = "the model effect \"" + effect + "\" cannot be read: ";
    const size_t open = effect.find('(');
    const size_t close = effect.find(')');
    if (open == std::string::npos && close != std::string::npos) return named + "a \")\" without its \"(\"";
    if (open != std::string::npos && close == std::string::npos) return named + "a \"(\" without its \")\"";
    // From here on the effect has both parentheses or neither. Each search starts after the first
    // one found, so only a second one matches.
    if (open != std::string::npos &&
        (effect.find('(', open + 1) != std::string::npos || effect.find(')', close + 1) != std::string::npos))
      return named + "one pair of parentheses at most (\"b(a)\", \"c(a*b)\")";
    // Refuses a reversed pair such as ")a(" and text after the pair such as "b(a)c".
    if (open != std::string::npos && (close < open || close + 1 != effect.size()))
      return named + "the parentheses close the effect (\"b(a)\")";
    // The crossed part, and the part inside the parentheses.
    std::vector<std::string> parts{effect.substr(0, std::min(open, effect.size()))};
    // In "c(a*b)" open is 1 and close is 5, so three characters from position 2 give "a*b".
    if (open != std::string::npos) parts.push_back(effect.substr(open + 1, close - open - 1));
    // One list serves both parts of an effect, so a(a) is refused for a CLASS variable a, while "a
    // a*b" passes because each effect starts afresh.
    std::vector<std::string> seen;
    for (size_t k = 0; k < parts.size(); ++k) {
      const std::string& part = parts[k];
      if (part.empty()) return named + (k == 0 ? "no variable before \"(\"" : "no variable inside \"()\"");
      size_t from = 0;
      // The bound includes the size so that a trailing "*" is caught: for "a*" the second round
      // starts at 2 and finds an empty name. For "a*b" from ends at 4, past the size of 3.
      while (from <= part.size()) {
        const size_t star = std::min(part.find('*', from), part.size());
        const std::string name = part.substr(from, star - from);
        if (name.empty()) return named + "a \"*\" without a variable on each side";
        if (contains(classes, name) && contains(seen, name)) return named + "it names the CLASS variable " + name + " twice";
        seen.push_back(name);
        from = star + 1;
      }
    }
  }
  return {};
}

std::string check_fit_variables(const platform::data::Dataset& data, const FitVariables& v) {
  if (v.responses.empty()) return "the model names no response before \"=\"";
  for (const std::string& y : v.responses)
    if (std::string why = check_one(data, y, "response", true); !why.empty()) return why;
  for (const std::string& c : v.classes)
    if (std::string why = check_one(data, c, "CLASS variable", false); !why.empty()) return why;
  for (const std::string& x : v.effects) {
    // CLASS variables were checked above and may be character, so the numeric test must not reach
    // them.
    if (contains(v.classes, x)) continue;
    if (std::string why = check_one(data, x, "regressor", true); !why.empty())
      return why + (data.find(x) >= 0 ? " (or named in --class)" : "");
  }
  for (const std::string& w : v.weights)
    if (std::string why = check_one(data, w, "WEIGHT variable", true); !why.empty()) return why;
  if (!v.freq.empty())
    if (std::string why = check_one(data, v.freq, "FREQ variable", true); !why.empty()) return why;
  for (const std::string& id : v.ids)
    if (std::string why = check_one(data, id, "ID variable", false); !why.empty()) return why;
  return {};
}

char order_letter(const std::string& word) {
  const std::string w = upper(word);
  if (w == "DATA") return 'D';
  // The letter is M because F stands for freq.
  if (w == "FORMATTED") return 'M';
  if (w == "FREQ") return 'F';
  if (w == "INTERNAL") return 'I';
  // The size test keeps longer words from passing on their first letter; "x" gives 'X'.
  if (w.size() == 1 && std::string("DFIMXYZ").find(w[0]) != std::string::npos) return w[0];
  return '\0';
}

std::string order_words() {
  return "formatted (M, the default: by formatted text), data (D: by first appearance), freq (F: most frequent "
         "first), internal (I: by raw value), or X, Y, Z (most frequent first, ties by text, first appearance "
         "or raw value)";
}

}  // namespace fit_harness
