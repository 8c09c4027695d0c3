// Ordering of the two CLASS levels of a two-sample analysis and of the two
// treatments of a crossover analysis by ORDER=, and the cut of the trailing
// blanks of their texts that the output uses.
//
// The two CLASS levels are ordered once the group has been read, by
// exchanging the level texts and the two record arrays. The crossover
// treatments are ordered as soon as the first observation names them
// (order_treatments, called by the reader): every subject enters one A and
// one B record, so the two treatment frequencies always tie and ORDER=
// decides from the treatments' values and texts alone, which the first
// observation already shows. Ordering them before anything is accumulated
// gives every crossover record (A - B differences, period halves, ratio
// forms and ratios, data-scale extremes and limits) the final labelling
// directly; an exchange after the reading could not turn the records of
// A - theta B or A / B into those of B - theta A or B / A.
#include "procedure/level_ordering.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/step_support.h"

namespace zav {

namespace {

// Length of a raw character level value.
constexpr int32_t RAW_VALUE_LENGTH = 256;

// Puts a NUL behind the last non-blank of the first `width` bytes.
void cut_trailing_blanks(char* text, int32_t width) {
  int32_t end = width;
  while (end > 0 && is_host_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
}

// True when the first text is greater, by unsigned bytes over `length`.
bool text_greater(const char* first, const char* second, int32_t length) {
  return std::memcmp(first, second, static_cast<size_t>(length)) > 0;
}

// The two levels (or treatments) as the ORDER= rule sees them.
struct LevelPair {
  char* const* text;
  int32_t width;
  char* const* raw;
  const double* value;
  bool numeric;
  double f0;
  double f1;
};

// Whether ORDER= puts level 1 before level 0.
bool levels_exchanged(int32_t order_code, const LevelPair& pair) {
  const bool value_rule = pair.numeric ? pair.value[0] > pair.value[1]
                                       : text_greater(pair.text[0], pair.text[1], pair.width);
  switch (order_code) {
    case ORDER_FORMATTED: return text_greater(pair.text[0], pair.text[1], pair.width);
    case ORDER_DATA: return false;
    case ORDER_FREQ: {
      const double tol = NEAR_ZERO_TOL * std::fmax(std::fabs(pair.f0), std::fabs(pair.f1));
      if (pair.f0 - pair.f1 < -tol) return true;
      if (std::fabs(pair.f0 - pair.f1) <= tol) return value_rule;
      return false;
    }
    case ORDER_INTERNAL:
      return pair.numeric ? pair.value[0] > pair.value[1] : text_greater(pair.raw[0], pair.raw[1], RAW_VALUE_LENGTH);
    case ORDER_MIXED: return value_rule;
    default: return false;
  }
}

}  // namespace

bool order_treatments(BorvaState* s) {
  // Equal frequencies: FREQ falls back on the values or texts, as MIXED.
  const LevelPair pair{s->treatment_level_text, s->treatment_format_length, s->treatment_level_raw,
                       s->treatment_level_value, s->treatment_type == VARIABLE_NUMERIC, 1.0, 1.0};
  if (!levels_exchanged(s->order_code, pair)) return false;
  // The texts carry their NUL at the format width; the raw texts theirs at
  // RAW_VALUE_LENGTH.
  std::swap(s->treatment_level_text[0], s->treatment_level_text[1]);
  std::swap(s->treatment_level_raw[0], s->treatment_level_raw[1]);
  std::swap(s->treatment_level_value[0], s->treatment_level_value[1]);
  return true;
}

int32_t order_levels(BorvaState* s) {
  if (s->analysis_kind == KIND_TWO_SAMPLE) {
    // The frequencies are those of the first analysis's records.
    const bool any = s->analysis_count > 0;
    const LevelPair pair{s->class_level_text, s->class_format_length,       s->class_level_raw,
                         s->class_level_value, s->class_type == VARIABLE_NUMERIC, any ? s->acc_main[0].n : 0.0,
                         any ? s->acc_class2[0].n : 0.0};
    if (any && levels_exchanged(s->order_code, pair)) {
      // The variable numbers live in the acc_main records: they stay there.
      for (int32_t k = 0; k < s->analysis_count; ++k) {
        std::swap(s->acc_main[k].variable, s->acc_class2[k].variable);
        std::swap(s->acc_main[k].second_variable, s->acc_class2[k].second_variable);
      }
      std::swap(s->acc_main, s->acc_class2);
      std::swap(s->class_level_text[0], s->class_level_text[1]);
      // The observation counts follow their levels: the graph data announce
      // them as the rows of each level's object.
      std::swap(s->obs_group1, s->obs_group2);
    }
    for (char* text : s->class_level_text) cut_trailing_blanks(text, s->class_format_length);
  } else if (s->analysis_kind == KIND_CROSSOVER) {
    for (char* text : s->treatment_level_text) cut_trailing_blanks(text, s->treatment_format_length);
  }
  return 0;
}

}  // namespace zav
