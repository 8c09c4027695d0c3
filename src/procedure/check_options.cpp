// Option checks of a step: the combinations of options and statements are
// validated, the option flags and value slots become the option fields of
// the step record, every analysis records its variables; then every variable
// the step reads is bound to one observation reader.
#include <cmath>
#include <cstring>

#include "host/host_services.h"
#include "module_messages.h"
#include "procedure/borva_state.h"
#include "procedure/pair_lists.h"
#include "procedure/parse_state.h"
#include "procedure/setup_analysis.h"
#include "procedure/step_support.h"
#include "zav/parse_records.h"

namespace zav {

namespace {

// Relative tolerance for comparing the two bounds, and also the smallest value accepted as
// positive for a ratio's null value or bound, so zero and negative values fail the same test.
constexpr double TOL = 1.110223024625157e-13;
constexpr int32_t RAW_BUFFER_SIZE = 257;
// Upper limit on the formatted widths used for level texts. The text buffers get one byte more
// than the capped width.
constexpr int32_t MAX_FORMAT_WIDTH = 256;

// Logs the message and lets the step go on; the return code is raised to at least the warning
// level and a higher code already recorded stays.
void warn(BorvaState* state, MessageId<> message) {
  log_message(message);
  raise_return_code(state, RC_WARNING);
}

// Ends the step with the option error code. Callers put no return after it and go on as if the
// rejected case cannot occur, so it must not come back to them.
void fail(BorvaState* state, MessageId<> message) { end_step_with_error(state, message, RC_OPTION_ERROR); }

// Two bounds are in increasing order when lower - upper lies below -TOL
// times the larger magnitude.
// Halved first, so that bounds of opposite signs near the largest double
// cannot overflow their difference.
bool bounds_increasing(double lower, double upper) {
  // Strict comparison: equal bounds give 0 on the left and are refused, as are two zeros. A
  // missing (NaN) or infinite bound also makes the result false. For 0.8 and 1.25 the left side is
  // -0.225, far below the tolerance term, so they pass.
  return lower / 2.0 - upper / 2.0 < -TOL * std::fmax(std::fabs(lower), std::fabs(upper)) / 2.0;
}

// A zero-terminated copy of a variable's name (first allocator).
char* copy_name(BorvaState* state, const VariableInfo* info, int32_t* length) {
  // A negative length counts as 0 and yields an empty string. The length handed back leaves out
  // the terminator, while the block has room for it.
  const int32_t n = info->name_length > 0 ? info->name_length : 0;
  auto* name = static_cast<char*>(allocate_step_block(state, static_cast<size_t>(n) + 1, false));
  if (n > 0) std::memcpy(name, info->name, static_cast<size_t>(n));
  name[n] = '\0';
  *length = n;
  return name;
}

// The smaller of the variable's formatted width and the limit, without a terminator: a width of
// 300 gives 256, a width of 12 stays 12.
int32_t capped_width(const VariableInfo* info) {
  return info->formatted_width < MAX_FORMAT_WIDTH ? info->formatted_width : MAX_FORMAT_WIDTH;
}

// Gives 0 when there is no information for the variable or its length is not positive, so the
// width maxima below can add and compare results without further checks.
int32_t name_length_of(BorvaState* state, int32_t variable) {
  const VariableInfo* info = variable_info(state, variable);
  return info != nullptr && info->name_length > 0 ? info->name_length : 0;
}

// The size is in bytes and must already include the terminator where the caller wants one.
char* allocate_text(BorvaState* state, int32_t size) {
  return static_cast<char*>(allocate_step_block(state, static_cast<size_t>(size), false));
}

// Options of the test: TEST=, DIST=, TOST, SIDES=, ORDER=, H0=, ALPHA=,
// the bounds and the CI= choice.
void check_test_options(BorvaState* s, const ParsedStatements& parsed) {
  const ValueSlot* slots = parsed.value_slots;
  auto flag = [&parsed](int32_t n) { return option_flag_set(parsed, n); };
  const bool test_diff = flag(OPT_TEST_DIFF), test_ratio = flag(OPT_TEST_RATIO);
  const bool dist_normal = flag(OPT_DIST_NORMAL), dist_lognormal = flag(OPT_DIST_LOGNORMAL);
  const bool tost = flag(OPT_TOST);

  // Contradictory requests are refused before any field is derived from them. The design, the
  // summary input kind and the IGNOREPERIOD setting must already be in the record, because these
  // checks and the derived flags read them.
  if (test_diff && test_ratio) fail(s, msg::TEST_DIFF_AND_RATIO);
  if (dist_normal && dist_lognormal) fail(s, msg::DIST_BOTH);
  if (dist_lognormal && test_diff) fail(s, msg::LOGNORMAL_DIFF);
  if (s->analysis_kind == KIND_ONE_SAMPLE && (test_diff || test_ratio)) fail(s, msg::TEST_ONE_SAMPLE);
  if (s->summary_input != SUMMARY_NONE && dist_lognormal) fail(s, msg::LOGNORMAL_SUMMARY);
  // TEST=RATIO without DIST= is a lognormal ratio too: summary MEAN and STD
  // are on the data scale and cannot be taken as logs. Summary rows carry
  // no crossover subjects either.
  if (s->summary_input != SUMMARY_NONE && test_ratio && !dist_normal) fail(s, msg::RATIO_LOGNORMAL_SUMMARY);
  if (s->summary_input != SUMMARY_NONE && s->analysis_kind == KIND_CROSSOVER) fail(s, msg::CROSSOVER_SUMMARY);

  // The code is built by arithmetic on the order of TestKind: the TOST codes start at 3, then 1 is
  // added for a lognormal ratio or 2 for a normal ratio. TOST with TEST=RATIO and DIST=NORMAL
  // gives 3 + 2 = 5, TEST_TOST_NORMAL_RATIO. Reordering the enumeration would break this.
  int32_t kind = tost ? TEST_TOST_DIFF : TEST_DIFF;
  if (dist_lognormal || (test_ratio && !dist_normal)) {
    kind += 1;
  } else if (test_ratio && dist_normal) {
    kind += 2;
  }
  s->test_kind = kind;
  s->tost = tost ? 1 : 0;
  s->lognormal = kind == TEST_LOGNORMAL_RATIO || kind == TEST_TOST_LOGNORMAL_RATIO;
  s->ratio = kind != TEST_DIFF && kind != TEST_TOST_DIFF;
  s->normal_ratio = s->ratio && !s->lognormal;
  // Set only for normal ratios of paired values, which includes a crossover whose periods are
  // ignored. A crossover normal ratio that keeps its periods is refused a few lines below.
  s->ratio_forms = s->normal_ratio && (s->analysis_kind == KIND_PAIRED ||
                                       (s->analysis_kind == KIND_CROSSOVER && s->ignore_period));
  s->cochran = flag(OPT_COCHRAN) ? 1 : 0;
  s->variables_in_one_table = flag(OPT_NOBYVAR) ? 1 : 0;

  if (s->analysis_kind == KIND_CROSSOVER && s->normal_ratio && !s->ignore_period) fail(s, msg::CROSSOVER_NORMAL_RATIO);
  if (slots[SLOT_SIDES].given) {
    // The number is truncated and must then be 2: 2.9 passes, 1.9 and 3 fail, and NaN fails
    // because the test is negated. One-sided tests can therefore be requested only through the L
    // and U flags.
    const double sides = std::trunc(slots[SLOT_SIDES].numeric_value);
    if (!(sides > 1.5 && sides < 2.5)) fail(s, msg::SIDES_NUMBER);
  }
  s->sides = SIDES_TWO;
  if (flag(OPT_SIDES_L)) s->sides = SIDES_LOWER;
  if (flag(OPT_SIDES_U)) s->sides = SIDES_UPPER;

  const ValueSlot& order = slots[SLOT_ORDER];
  // The last item of the list decides, with its sign reversed, so a list ending in -2 gives code
  // 2. An absent or empty list falls back to ORDER_MIXED.
  s->order_code = order.given && order.item_count > 0 ? -order.item_list[order.item_count - 1] : ORDER_MIXED;
  s->developer_dump = flag(OPT_XDEVTESTX) ? 1 : 0;
  s->zero_variance_noted = 0;
}

// COCHRAN, H0=, ALPHA=, the TOST bounds and CI=.
void check_values(BorvaState* s, const ParsedStatements& parsed) {
  const ValueSlot* slots = parsed.value_slots;
  auto flag = [&parsed](int32_t n) { return option_flag_set(parsed, n); };

  // An inapplicable COCHRAN is dropped with a warning instead of ending the step. Only the first
  // matching reason is reported. The weight variable, TOST flag and sides must be set before this
  // point.
  if (s->cochran) {
    const MessageId<>* message = nullptr;
    if (s->analysis_kind != KIND_TWO_SAMPLE) {
      message = &msg::COCHRAN_NOT_TWO_SAMPLE;
    } else if (s->weight_variable >= 0) {
      message = &msg::COCHRAN_WEIGHT;
    } else if (s->tost) {
      message = &msg::COCHRAN_TOST;
    } else if (s->sides != SIDES_TWO) {
      message = &msg::COCHRAN_ONE_SIDED;
    }
    if (message != nullptr) {
      s->cochran = 0;
      warn(s, *message);
    }
  }

  const bool h0_given = slots[SLOT_H0].given != 0;
  // Without H0= the null value is the one meaning no difference: 1 for a ratio, 0 for a
  // difference.
  s->null_value = h0_given ? slots[SLOT_H0].numeric_value : (s->ratio ? 1.0 : 0.0);
  // TOST is left out here because with two explicit bounds the null value is not used to derive
  // them; the one-bound branch below makes this check itself.
  if (s->ratio && !s->tost && s->null_value < TOL) fail(s, msg::RATIO_H0_NOT_POSITIVE);
  s->alpha = slots[SLOT_ALPHA].given ? slots[SLOT_ALPHA].numeric_value : 0.05;
  // Written as a negated range test so that NaN is refused along with 0, 1 and values outside
  // them.
  if (!(s->alpha > 0.0 && s->alpha < 1.0)) fail(s, msg::ALPHA_RANGE);

  if (s->tost) {
    if (slots[SLOT_SIDES].given || flag(OPT_SIDES_L) || flag(OPT_SIDES_U)) warn(s, msg::SIDES_WITH_TOST);
    const bool first_given = slots[SLOT_TOST_FIRST].given != 0;
    if (slots[SLOT_TOST_SECOND].given) {
      s->upper_bound = slots[SLOT_TOST_SECOND].numeric_value;
      // A missing first bound is taken as 0. That works for a difference with a positive upper
      // bound, but a ratio then fails the positivity check below.
      s->lower_bound = first_given ? slots[SLOT_TOST_FIRST].numeric_value : 0.0;
      if (h0_given) warn(s, msg::H0_WITH_TWO_BOUNDS);
      if (!bounds_increasing(s->lower_bound, s->upper_bound)) fail(s, msg::BOUNDS_NOT_INCREASING);
      if (s->ratio && (s->lower_bound < TOL || s->upper_bound < TOL)) fail(s, msg::RATIO_BOUND_NOT_POSITIVE);
    } else {
      // With a single bound the lower one is derived from the null value, so for a ratio the null
      // value must be positive here.
      if (s->ratio && s->null_value < TOL) fail(s, msg::RATIO_H0_NOT_POSITIVE);
      s->upper_bound = slots[SLOT_TOST_FIRST].numeric_value;
      if (s->ratio) {
        // Checked before the division below, so the divisor is positive; the negated form also
        // refuses NaN.
        if (!(s->upper_bound >= TOL)) fail(s, msg::RATIO_BOUND_NOT_POSITIVE);
        // Mirrors the bound around the null value by division, which is symmetric on the log scale
        // only for a null value of 1: an upper bound of 1.25 with H0 of 1 gives 0.8.
        s->lower_bound = s->null_value / s->upper_bound;
      } else {
        // Mirrors the bound around the null value: H0 of 1 and an upper bound of 5 give a lower
        // bound of -3.
        s->lower_bound = 2.0 * s->null_value - s->upper_bound;
      }
      // A single bound on the wrong side of the null value shows up as a reversed pair: for a
      // difference with H0 of 5 and a bound of 3 the derived lower bound is 7. The message depends
      // on whether the null value was given or is the default.
      if (!bounds_increasing(s->lower_bound, s->upper_bound)) {
        if (h0_given) fail(s, s->ratio ? msg::RATIO_BOUND_WRONG_SIDE_H0 : msg::BOUND_WRONG_SIDE_H0);
        fail(s, s->ratio ? msg::RATIO_BOUND_WRONG_SIDE : msg::BOUND_WRONG_SIDE);
      }
    }
  }

  const bool ci_equal = flag(OPT_CI_EQUAL), ci_umpu = flag(OPT_CI_UMPU), ci_none = flag(OPT_CI_NONE);
  // With no CI= choice the equal-tailed limits are shown. NONE overrides the other choices;
  // otherwise both kinds may be on together.
  if (!ci_equal && !ci_umpu && !ci_none) {
    s->ci_equal_tailed = 1;
    s->ci_umpu = 0;
  } else if (ci_none) {
    s->ci_equal_tailed = s->ci_umpu = 0;
  } else {
    s->ci_equal_tailed = ci_equal ? 1 : 0;
    s->ci_umpu = ci_umpu ? 1 : 0;
  }
  if (s->normal_ratio) {
    // Tests the option itself, not the field, since the field is also 1 by default and a user who
    // gave no CI= should get no warning.
    if (ci_equal) warn(s, msg::CI_EQUAL_NORMAL_RATIO);
    s->ci_equal_tailed = 0;
    if (s->ci_umpu) {
      s->ci_umpu = 0;
      warn(s, msg::CI_UMPU_NORMAL_RATIO);
    }
  }
}

// The CLASS variable of a two-sample step: its type, name and formats.
void set_class_variable(BorvaState* s, ValueSlot* class_slot) {
  // The caller has already made sure that the CLASS list is not empty. Only a character variable
  // needs the raw buffer; a numeric value is bound to a double in the record.
  const int32_t variable = class_slot->item_list[0];
  const VariableInfo* info = variable_info(s, variable);
  s->class_type = info->type;
  if (s->class_type == VARIABLE_CHARACTER)
    s->class_raw = static_cast<char*>(allocate_step_block(s, RAW_BUFFER_SIZE, true));
  s->class_name = copy_name(s, info, &s->class_name_length);
  host_prepare_variable_formats(s->dataset, PREPARE_FORMATS_CODE, class_slot->item_list, 1);
}

// The treatment variables of a crossover step.
void set_treatment_variables(BorvaState* s, ValueSlot* first_slot, ValueSlot* second_slot) {
  const VariableInfo* first = variable_info(s, first_slot->item_list[0]);
  s->treatment_type = first->type;
  const VariableInfo* second = variable_info(s, second_slot->item_list[0]);
  // One type field serves both treatment variables and selects how both are bound, so a numeric
  // and a character variable cannot be mixed.
  if (second->type != s->treatment_type) fail(s, msg::TREATMENT_TYPES_DIFFER);
  if (s->treatment_type == VARIABLE_CHARACTER) {
    s->treatment_raw[0] = static_cast<char*>(allocate_step_block(s, RAW_BUFFER_SIZE, true));
    s->treatment_raw[1] = static_cast<char*>(allocate_step_block(s, RAW_BUFFER_SIZE, true));
  }
  s->treatment_name[0] = copy_name(s, first, &s->treatment_name_length[0]);
  s->treatment_name[1] = copy_name(s, variable_info(s, second_slot->item_list[0]), &s->treatment_name_length[1]);
  host_prepare_variable_formats(s->dataset, PREPARE_FORMATS_CODE, first_slot->item_list, 1);
  host_prepare_variable_formats(s->dataset, PREPARE_FORMATS_CODE, second_slot->item_list, 1);
}

}  // namespace

// Expects the design, the counts, the accumulator array and, for PAIRED, the iterator to be in
// place already. The fields it fills, such as class_type and the variable numbers, are what
// bind_observation_reader works from, so it must run first.
void check_options(BorvaState* s) {
  ParsedStatements& parsed = *current_parsed_statements();
  ValueSlot* slots = parsed.value_slots;
  s->dataset = static_cast<DatasetHandle*>(slots[SLOT_DATA].dataset_handle);
  check_test_options(s, parsed);

  // Must come before set_class_variable, which reads the first item of the CLASS list without
  // checking.
  if (s->analysis_kind == KIND_TWO_SAMPLE && slots[SLOT_CLASS].item_count == 0) fail(s, msg::NO_CLASS_VARIABLE);
  s->freq_variable = slots[SLOT_FREQ].item_count > 0 ? slots[SLOT_FREQ].item_list[0] : -1;
  // The weight variable has to be known before check_values, whose COCHRAN check reads it.
  s->weight_variable = slots[SLOT_WEIGHT].item_count > 0 ? slots[SLOT_WEIGHT].item_list[0] : -1;
  check_values(s, parsed);

  ValueSlot& var = slots[SLOT_VAR];
  switch (s->analysis_kind) {
    case KIND_TWO_SAMPLE:
      set_class_variable(s, &slots[SLOT_CLASS]);
      break;
    case KIND_CROSSOVER:
      set_treatment_variables(s, &slots[SLOT_CROSSOVER_FIRST], &slots[SLOT_CROSSOVER_SECOND]);
      // The VAR list holds two responses per analysis, side by side: analysis 0 takes items 0 and
      // 1, analysis 1 takes items 2 and 3. The list must hold twice analysis_count items.
      for (int32_t i = 0; i < s->analysis_count; ++i) {
        s->acc_main[i].variable = var.item_list[2 * i];
        s->acc_main[i].second_variable = var.item_list[2 * i + 1];
      }
      break;
    case KIND_PAIRED: {
      int32_t first = 0, second = 0;
      int32_t k = 0;
      // A nonzero result from the iterator ends the walk. The limit on k keeps writes inside the
      // accumulator array even if the iterator would deliver more pairs than were counted.
      for (int32_t done = get_first_pair(s->pair_iterator, &first, &second); done == 0 && k < s->analysis_count;
           done = get_next_pair(s->pair_iterator, &first, &second), ++k) {
        s->acc_main[k].variable = first;
        s->acc_main[k].second_variable = second;
      }
      break;
    }
    default:
      break;
  }
  // In these designs every listed variable is an analysis of its own, and -1 marks that it has no
  // second variable.
  if (s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_TWO_SAMPLE) {
    for (int32_t i = 0; i < s->variable_count; ++i) {
      s->acc_main[i].variable = var.item_list[i];
      s->acc_main[i].second_variable = -1;
    }
  }

  // Borrowed from the parsed statements, not copied, so that list must outlive every use of this
  // pointer.
  s->variable_numbers = var.item_list;
  s->variable_name_width = 0;
  for (int32_t k = 0; k < s->variable_count; ++k) {
    const int32_t length = name_length_of(s, s->variable_numbers[k]);
    if (length > s->variable_name_width) s->variable_name_width = length;
  }
  s->pair_name_width = 0;
  if (s->analysis_kind == KIND_PAIRED || s->analysis_kind == KIND_CROSSOVER) {
    for (int32_t i = 0; i < s->analysis_count; ++i) {
      // The sum of the two name lengths with nothing added for a separator or other text: names of
      // 3 and 5 characters give 8. The widest pair is kept, and designs without pairs keep 0.
      const int32_t width =
          name_length_of(s, s->acc_main[i].variable) + name_length_of(s, s->acc_main[i].second_variable);
      if (width > s->pair_name_width) s->pair_name_width = width;
    }
  }
}

// Binds every variable of the step to one observation reader.
void bind_observation_reader(BorvaState* s) {
  const ValueSlot* slots = current_parsed_statements()->value_slots;
  // The count must match the bindings made below. CLASS takes two, its raw or numeric value and
  // its formatted text; the two crossover variables take two each. Three variables with CLASS and
  // FREQ give 3 + 2 + 1 = 6. A new binding needs a matching change here.
  int32_t count = s->variable_count;
  if (s->analysis_kind == KIND_TWO_SAMPLE) count += 2;
  if (s->analysis_kind == KIND_CROSSOVER) count += 4;
  if (s->freq_variable >= 0) ++count;
  if (s->weight_variable >= 0) ++count;
  if (s->summary_type_variable != -1) ++count;
  ObservationReader* reader = nullptr;
  host_reader_create(s->dataset, count, &reader, 0);
  // Held by the step from the start, so that a failed allocation below
  // releases it with the rest.
  s->reader = reader;

  // The reader is given the addresses of the array elements, so the array must hold variable_count
  // doubles and must not move while the reader is in use.
  for (int32_t k = 0; k < s->variable_count; ++k)
    host_reader_bind(reader, s->variable_numbers[k], 0, &s->observation_values[k], 8, BIND_NUMERIC, 0, 0);

  if (s->analysis_kind == KIND_TWO_SAMPLE) {
    const int32_t variable = slots[SLOT_CLASS].item_list[0];
    if (s->class_type == VARIABLE_NUMERIC) {
      host_reader_bind(reader, variable, 0, &s->class_value, 8, BIND_NUMERIC, 0, 0);
    } else {
      host_reader_bind(reader, variable, 0, s->class_raw, RAW_BUFFER_SIZE, BIND_CHARACTERS, 0, 0);
    }
    s->class_format_length = capped_width(variable_info(s, variable));
    // One set of buffers per level, apart from the bound buffers, in the same sizes as those; the
    // raw ones exist only for a character variable.
    for (int32_t k = 0; k < 2; ++k) {
      s->class_level_text[k] = allocate_text(s, s->class_format_length + 1);
      if (s->class_type == VARIABLE_CHARACTER) s->class_level_raw[k] = allocate_text(s, RAW_BUFFER_SIZE);
    }
    s->class_text = allocate_text(s, s->class_format_length + 1);
    // Same variable as above, bound a second time for its formatted text. The bound length is one
    // less than the buffer, which leaves the last byte for a terminator.
    host_reader_bind(reader, variable, 0, s->class_text, s->class_format_length, BIND_FORMATTED, 0, 0);
  }

  if (s->analysis_kind == KIND_CROSSOVER) {
    const int32_t variables[2] = {slots[SLOT_CROSSOVER_FIRST].item_list[0], slots[SLOT_CROSSOVER_SECOND].item_list[0]};
    for (int32_t k = 0; k < 2; ++k) {
      if (s->treatment_type == VARIABLE_NUMERIC) {
        host_reader_bind(reader, variables[k], 0, &s->treatment_value[k], 8, BIND_NUMERIC, 0, 0);
      } else {
        host_reader_bind(reader, variables[k], 0, s->treatment_raw[k], RAW_BUFFER_SIZE, BIND_CHARACTERS, 0, 0);
      }
    }
    s->treatment_format_length = capped_width(variable_info(s, variables[0]));
    // A single format length sizes the texts of both treatments, so the widths must agree. They
    // are compared after capping: 300 and 400 both become 256 and pass.
    if (capped_width(variable_info(s, variables[1])) != s->treatment_format_length)
      fail(s, msg::TREATMENT_WIDTHS_DIFFER);
    for (int32_t k = 0; k < 2; ++k) {
      s->treatment_level_text[k] = allocate_text(s, s->treatment_format_length + 1);
      if (s->treatment_type == VARIABLE_CHARACTER) s->treatment_level_raw[k] = allocate_text(s, RAW_BUFFER_SIZE);
    }
    for (int32_t k = 0; k < 2; ++k) {
      s->treatment_text[k] = allocate_text(s, s->treatment_format_length + 1);
      host_reader_bind(reader, variables[k], 0, s->treatment_text[k], s->treatment_format_length, BIND_FORMATTED,
                       0, 0);
    }
  }

  if (s->freq_variable >= 0) host_reader_bind(reader, s->freq_variable, 0, &s->freq_value, 8, BIND_NUMERIC, 0, 0);
  if (s->weight_variable >= 0)
    host_reader_bind(reader, s->weight_variable, 0, &s->weight_value, 8, BIND_NUMERIC, 0, 0);
  // All 8 bytes of the buffer are bound, leaving no room for a terminator, so the value must be
  // compared by length and not as a C string.
  if (s->summary_type_variable != -1)
    host_reader_bind(reader, s->summary_type_variable, 0, s->summary_type_value, 8, BIND_CHARACTERS, 0, 0);
  // Comes after the last binding, once as many have been made as were announced when the reader
  // was created.
  host_reader_complete(reader);
  s->reader = reader;
}

}  // namespace zav
