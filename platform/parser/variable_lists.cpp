// Resolution of variable list elements against a data set's variables.
#include "parser/variable_lists.h"

#include <cctype>
#include <charconv>

namespace platform::parser {

// Compares byte by byte without regard to case; the length test first keeps the index valid for
// both. Also used for range stems and prefixes.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

namespace {

// Gives the zero-based position of the first match, or -1; these positions are what ListResolution
// returns as numbers.
std::int32_t find(const DatasetVariables& v, const std::string& name) {
  for (std::int32_t i = 0; i < v.variable_count(); ++i)
    if (same_name(v.variable_name(i), name)) return i;
  return -1;
}

// Works because variable types share the mask's bits: a character variable (2) against a numeric
// mask (1) gives 0.
bool admitted(const DatasetVariables& v, std::int32_t number, int mask) {
  return (mask & static_cast<int>(v.variable_type(number))) != 0;
}

// Splits a name into its stem and its trailing number; false without one.
bool split_number(const std::string& name, std::string& stem, long& number) {
  // Scans back over the trailing digits only, so "a1b20" splits into "a1b" and 20.
  std::size_t cut = name.size();
  while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) --cut;
  // Refuses names without a trailing number, names that are all digits, and more than nine digits,
  // so the value fits even a 32-bit long.
  if (cut == name.size() || cut == 0 || name.size() - cut > 9) return false;
  stem = name.substr(0, cut);
  std::from_chars(name.data() + cut, name.data() + name.size(), number);
  return true;
}

// Starts from a fresh result, so assigning it over a partly filled one also drops the numbers
// gathered so far.
ListResolution fail(ListProblem problem, std::string subject) {
  ListResolution r;
  r.problem = problem;
  r.subject = std::move(subject);
  return r;
}

}  // namespace

ListResolution resolve_list_element(const DatasetVariables& v, int kind, const std::vector<std::string>& names,
                                    int mask) {
  ListResolution out;
  // Depends on the order of the ELEM_ constants: the range kinds must stay together between
  // ELEM_RANGE and ELEM_CHARACTER_RANGE.
  const std::size_t want = kind == zav::ELEM_NAME || kind == zav::ELEM_PREFIX ? 1
                           : kind >= zav::ELEM_RANGE && kind <= zav::ELEM_CHARACTER_RANGE ? 2
                                                                                 : 0;
  if (kind < zav::ELEM_NAME || kind > zav::ELEM_ALL || names.size() != want) return fail(ListProblem::kBadElement, "");

  // A named variable: it must exist and be of an admitted type.
  auto named = [&](const std::string& name) -> bool {
    const std::int32_t n = find(v, name);
    if (n < 0) {
      out = fail(ListProblem::kUnknownVariable, name);
      return false;
    }
    if (!admitted(v, n, mask)) {
      // Reports the data set's own spelling, while an unknown variable is reported as the user
      // wrote it.
      out = fail(ListProblem::kWrongType, std::string(v.variable_name(n)));
      return false;
    }
    out.numbers.push_back(n);
    return true;
  };

  // A group element keeps the variables of the admitted (and asked) types.
  auto group = [&](std::int32_t from, std::int32_t to, int type_bits, auto&& keep, const std::string& written) {
    // Variables of other types are skipped silently; only an empty result is a problem. With no
    // variables, to is -1 and the loop does not run.
    for (std::int32_t n = from; n <= to; ++n)
      if (admitted(v, n, mask & type_bits) && keep(n)) out.numbers.push_back(n);
    if (out.numbers.empty()) out = fail(ListProblem::kNoMatch, written);
  };
  auto any = [](std::int32_t) { return true; };
  const std::int32_t last = v.variable_count() - 1;

  switch (kind) {
    case zav::ELEM_NAME:
      named(names[0]);
      break;
    case zav::ELEM_RANGE: {
      std::string stem_a, stem_b;
      long a = 0, b = 0;
      const std::string written = names[0] + "-" + names[1];
      if (!split_number(names[0], stem_a, a) || !split_number(names[1], stem_b, b) || !same_name(stem_a, stem_b))
        return fail(ListProblem::kBadRange, written);
      // The numbers keep the digits as written: a01-a10 is a01 ... a10.
      const std::size_t digits = names[0].size() - stem_a.size();
      // A numbered range may run downwards: x5-x3 gives x5, x4, x3 in that order.
      const long step = a <= b ? 1 : -1;
      for (long i = a;; i += step) {
        std::string number = std::to_string(i);
        // The width comes from the first name: a08-a10 pads to two digits and looks up a08, a09,
        // a10, while x9-x11 needs no padding.
        if (number.size() < digits) number.insert(0, digits - number.size(), '0');
        // One missing or wrongly typed variable fails the whole range; out already holds that
        // problem and no numbers.
        if (!named(stem_a + number)) return out;
        // Tested after the lookup so that the last number is included; the step's sign makes sure
        // i reaches b.
        if (i == b) break;
      }
      break;
    }
    case zav::ELEM_POSITION_RANGE:
    case zav::ELEM_NUMERIC_RANGE:
    case zav::ELEM_CHARACTER_RANGE: {
      static constexpr const char* kInfix[] = {"--", "-NUMERIC-", "-CHARACTER-"};
      // Indexing by kind needs the position, numeric and character ranges to be numbered
      // consecutively in that order.
      const std::string written = names[0] + kInfix[kind - zav::ELEM_POSITION_RANGE] + names[1];
      const std::int32_t a = find(v, names[0]);
      if (a < 0) return fail(ListProblem::kUnknownVariable, names[0]);
      const std::int32_t b = find(v, names[1]);
      if (b < 0) return fail(ListProblem::kUnknownVariable, names[1]);
      // Unlike a numbered range, a position range may not run backwards.
      if (a > b) return fail(ListProblem::kBadRange, written);
      // The end points need only exist: in a numeric range a character variable at either end
      // marks the position but is left out of the result.
      const int types = kind == zav::ELEM_NUMERIC_RANGE ? 1 : kind == zav::ELEM_CHARACTER_RANGE ? 2 : 3;
      group(a, b, types, any, written);
      break;
    }
    case zav::ELEM_PREFIX: {
      const std::string& prefix = names[0];
      group(0, last, 3,
            [&](std::int32_t n) {
              const std::string_view name = v.variable_name(n);
              // The length test keeps shorter names out; a name equal to the whole prefix matches
              // too.
              return name.size() >= prefix.size() && same_name(name.substr(0, prefix.size()), prefix);
            },
            prefix + ":");
      break;
    }
    case zav::ELEM_ALL_NUMERIC:
      group(0, last, 1, any, "_NUMERIC_");
      break;
    case zav::ELEM_ALL_CHARACTER:
      // A list that admits only numeric variables has mask 1, and 1 & 2 is 0, so this element then
      // ends as kNoMatch.
      group(0, last, 2, any, "_CHARACTER_");
      break;
    case zav::ELEM_ALL:
      group(0, last, 3, any, "_ALL_");
      break;
  }
  return out;
}

}  // namespace platform::parser
