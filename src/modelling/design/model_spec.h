// The model description that a fitting procedure hands to the modelling
// library: ModelSpec and the records hung on it (CLASS variables, continuous
// variables, effects, constructed effects with their spline and polynomial
// options, moment blocks and per-effect observation values).
//
// The caller fills the fields it owns and leaves every field the library
// sets zero or null before the first zlev; zlev and its helpers complete the
// rest. Counts and indices are int32; an index into class_vars, cont_vars,
// constructed or effects is 0-based; texts are blank-padded unless they are
// said to end with a NUL. A double whose exponent bits are all ones counts as
// missing everywhere in the library. The layouts are fixed (static_assert)
// because fitting procedures and the fit graph builders share them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct ModelSpec;

// ModelSpec.flags
inline constexpr std::uint8_t SPEC_SKIP_NAMES = 0x01;
inline constexpr std::uint8_t SPEC_DIRECT_DATA = 0x02;
inline constexpr std::uint8_t SPEC_NO_ORDER_CHECK = 0x04;
inline constexpr std::uint8_t SPEC_COMBOS_IGNORE_YWF = 0x08;
inline constexpr std::uint8_t SPEC_FULL_RANK = 0x10;
inline constexpr std::uint8_t SPEC_NO_STANDARDIZE = 0x20;
inline constexpr std::uint8_t SPEC_NO_INTERCEPT = 0x40;
// ModelSpec.flags2
inline constexpr std::uint8_t SPEC_ZERO_WEIGHTS_OK = 0x10;
inline constexpr std::uint8_t SPEC_PARTIAL_MISSING_OK = 0x40;
inline constexpr std::uint8_t SPEC_NAMES_CHANGED = 0x80;

// Parameterization codes of ClassVarSpec.param.
inline constexpr std::int32_t PARAM_EFFECT = 0;
inline constexpr std::int32_t PARAM_ORTH_EFFECT = 1;
inline constexpr std::int32_t PARAM_REFERENCE = 2;
inline constexpr std::int32_t PARAM_ORTH_REFERENCE = 3;
inline constexpr std::int32_t PARAM_POLYNOMIAL = 4;
inline constexpr std::int32_t PARAM_ORTH_POLYNOMIAL = 5;
inline constexpr std::int32_t PARAM_CODE_6 = 6;
inline constexpr std::int32_t PARAM_GLM = 7;
inline constexpr std::int32_t PARAM_ORTH_CUMULATIVE = 8;
inline constexpr std::int32_t PARAM_SIGNED_CUMULATIVE = 9;
inline constexpr std::int32_t PARAM_ORTH_SIGNED_CUMULATIVE = 10;
// The name of code 7 in the level coding of a design row.
inline constexpr std::int32_t PARAM_CUMULATIVE = PARAM_GLM;

// Reference level codes of ClassVarSpec.reference_level before resolution.
inline constexpr std::int32_t REFERENCE_FIRST = -1;
inline constexpr std::int32_t REFERENCE_LAST = -2;
inline constexpr std::int32_t REFERENCE_TEXT = -3;

// Raw value of one level: the double of a numeric variable, or a copy of the
// raw text of a character variable with its length.
struct LevelRawValue {
  union Value {
    double number;
    char* text;
  } value;             // 0
  std::int32_t length; // 8: raw text length (character variables)
  std::int32_t reserved_12;
};
static_assert(offsetof(LevelRawValue, value) == 0);
static_assert(offsetof(LevelRawValue, length) == 8);
static_assert(sizeof(LevelRawValue) == 16);

// One CLASS variable.
struct ClassVarSpec {
  VariableInfo* variable;              // 0: null: the entry takes no part
  std::int32_t level_count;            // 8: 0 until levelized
  std::int32_t reserved_12;
  char** level_texts;                  // 16: format_width bytes each, level order
  char** sorted_texts;                 // 24: the same sorted bytewise
  std::int32_t* sorted_index;          // 32: level index of each sorted text
  std::int32_t format_width;           // 40: 0 -> 16, -1 -> the format's width
  std::int32_t label_width;            // 44
  std::int32_t max_raw_length;         // 48
  std::int32_t row_offset;             // 52: offset in a levelization row
  char order;                          // 56: D F I M X Y Z
  std::uint8_t reserved_57[3];
  std::int32_t keep_leading_blanks;    // 60
  std::int32_t value_order_differs;    // 64
  std::int32_t narrow_format_noted;    // 68
  std::int32_t narrow_format_message[2];  // 72: catalogue, number
  std::int32_t param;                  // 80
  std::int32_t missing_is_level;       // 84
  std::int32_t missing_ignored;        // 88
  std::int32_t reserved_92;
  const char* reference_text;          // 96: NUL-terminated
  std::int32_t reference_level;        // 104: index, or REFERENCE_*
  std::int32_t requested_reference;    // 108: saved at the first zlev
  std::int32_t descending;             // 112
  std::int32_t name_prefix_length;     // 116
  std::int32_t label_prefix_length;    // 120
  std::int32_t omit_from_labels;       // 124
  double* coding_matrix;               // 128: level_count x (level_count - 1)
  LevelRawValue* raw_values;           // 136: level order
};
static_assert(offsetof(ClassVarSpec, variable) == 0);
static_assert(offsetof(ClassVarSpec, level_count) == 8);
static_assert(offsetof(ClassVarSpec, level_texts) == 16);
static_assert(offsetof(ClassVarSpec, sorted_texts) == 24);
static_assert(offsetof(ClassVarSpec, sorted_index) == 32);
static_assert(offsetof(ClassVarSpec, format_width) == 40);
static_assert(offsetof(ClassVarSpec, label_width) == 44);
static_assert(offsetof(ClassVarSpec, max_raw_length) == 48);
static_assert(offsetof(ClassVarSpec, row_offset) == 52);
static_assert(offsetof(ClassVarSpec, order) == 56);
static_assert(offsetof(ClassVarSpec, keep_leading_blanks) == 60);
static_assert(offsetof(ClassVarSpec, value_order_differs) == 64);
static_assert(offsetof(ClassVarSpec, narrow_format_noted) == 68);
static_assert(offsetof(ClassVarSpec, narrow_format_message) == 72);
static_assert(offsetof(ClassVarSpec, param) == 80);
static_assert(offsetof(ClassVarSpec, missing_is_level) == 84);
static_assert(offsetof(ClassVarSpec, missing_ignored) == 88);
static_assert(offsetof(ClassVarSpec, reference_text) == 96);
static_assert(offsetof(ClassVarSpec, reference_level) == 104);
static_assert(offsetof(ClassVarSpec, requested_reference) == 108);
static_assert(offsetof(ClassVarSpec, descending) == 112);
static_assert(offsetof(ClassVarSpec, name_prefix_length) == 116);
static_assert(offsetof(ClassVarSpec, label_prefix_length) == 120);
static_assert(offsetof(ClassVarSpec, omit_from_labels) == 124);
static_assert(offsetof(ClassVarSpec, coding_matrix) == 128);
static_assert(offsetof(ClassVarSpec, raw_values) == 136);
static_assert(sizeof(ClassVarSpec) == 144);

// Range status of a continuous variable.
inline constexpr std::int32_t RANGE_NONE = 0;
inline constexpr std::int32_t RANGE_CONSTANT = 1;
inline constexpr std::int32_t RANGE_VARYING = 2;

// One continuous variable (also a response, weight or frequency entry of a
// ModelState). As long as a ClassVarSpec; nothing after scale is read.
struct ContVarSpec {
  VariableInfo* variable;     // 0
  std::int32_t range_status;  // 8: RANGE_*
  std::int32_t reserved_12;
  double centre;              // 16: midpoint of the range
  double scale;               // 24: half the range
  std::uint8_t reserved_32[112];
};
static_assert(offsetof(ContVarSpec, variable) == 0);
static_assert(offsetof(ContVarSpec, range_status) == 8);
static_assert(offsetof(ContVarSpec, centre) == 16);
static_assert(offsetof(ContVarSpec, scale) == 24);
static_assert(sizeof(ContVarSpec) == sizeof(ClassVarSpec));

// Values of one effect for the current observation.
struct EffectValue {
  double product;            // 0: product of the continuous members, missing when any is
  std::int32_t combination;  // 8: row of the observation's level combination
  std::int32_t reserved_12;
};
static_assert(offsetof(EffectValue, product) == 0);
static_assert(offsetof(EffectValue, combination) == 8);
static_assert(sizeof(EffectValue) == 16);

// One effect of the model, in design-column order.
struct EffectSpec {
  const char* name;                      // 0: NUL-terminated
  std::int32_t first_column;             // 8
  std::int32_t column_count;             // 12
  std::int32_t class_columns;            // 16
  std::int32_t cont_member_count;        // 20
  std::int32_t* cont_members;            // 24
  std::int32_t crossed_count;            // 32
  std::int32_t reserved_36;
  std::int32_t* crossed;                 // 40
  std::int32_t nested_count;             // 48
  std::int32_t reserved_52;
  std::int32_t* nested;                  // 56
  std::int32_t constructed_member_count; // 64
  std::int32_t reserved_68;
  std::int32_t* constructed_members;     // 72
  std::int32_t class_member_count;       // 80
  std::int32_t reserved_84;
  std::int32_t* class_members;           // 88: crossed, then nested
  std::int32_t combination_count;        // 96
  std::int32_t column_table_width;       // 100
  std::int32_t* combinations;            // 104: owned
  std::int32_t* fullrank_table;          // 112: owned
  std::int32_t* column_table;            // 120: owned, or one of the two above
  std::int32_t* radix_weights;           // 128
  std::int32_t* involved_classes;        // 136
  std::int32_t involved_class_count;     // 144
  std::int32_t reserved_148;
  double* column_norms;                  // 152
  std::uint8_t member_missing_ok;        // 160
  std::uint8_t reserved_161[7];
  ModelSpec* model_spec;                 // 168
};
static_assert(offsetof(EffectSpec, name) == 0);
static_assert(offsetof(EffectSpec, first_column) == 8);
static_assert(offsetof(EffectSpec, column_count) == 12);
static_assert(offsetof(EffectSpec, class_columns) == 16);
static_assert(offsetof(EffectSpec, cont_member_count) == 20);
static_assert(offsetof(EffectSpec, cont_members) == 24);
static_assert(offsetof(EffectSpec, crossed_count) == 32);
static_assert(offsetof(EffectSpec, crossed) == 40);
static_assert(offsetof(EffectSpec, nested_count) == 48);
static_assert(offsetof(EffectSpec, nested) == 56);
static_assert(offsetof(EffectSpec, constructed_member_count) == 64);
static_assert(offsetof(EffectSpec, constructed_members) == 72);
static_assert(offsetof(EffectSpec, class_member_count) == 80);
static_assert(offsetof(EffectSpec, class_members) == 88);
static_assert(offsetof(EffectSpec, combination_count) == 96);
static_assert(offsetof(EffectSpec, column_table_width) == 100);
static_assert(offsetof(EffectSpec, combinations) == 104);
static_assert(offsetof(EffectSpec, fullrank_table) == 112);
static_assert(offsetof(EffectSpec, column_table) == 120);
static_assert(offsetof(EffectSpec, radix_weights) == 128);
static_assert(offsetof(EffectSpec, involved_classes) == 136);
static_assert(offsetof(EffectSpec, involved_class_count) == 144);
static_assert(offsetof(EffectSpec, column_norms) == 152);
static_assert(offsetof(EffectSpec, member_missing_ok) == 160);
static_assert(offsetof(EffectSpec, model_spec) == 168);
static_assert(sizeof(EffectSpec) == 176);

// Spline options of a constructed effect (type CONSTRUCTED_SPLINE). The
// caller sets the first group; the knot placement writes the second.
struct SplineOptions {
  std::uint8_t knot_method;      // 0: 1/2 equal, 3 list, 4 fractions, 5 percentiles, 6 whole list
  std::uint8_t basis;            // 1: 1 B-spline, else truncated power
  std::uint8_t powers;           // 2
  std::uint8_t repeat_boundary;  // 3
  std::uint8_t split;            // 4
  std::uint8_t reserved_5[3];
  std::int32_t knot_count;       // 8
  std::int32_t total_knots;      // 12: written
  std::int32_t* var_knot_counts; // 16: written
  std::int32_t* knot_count_exponent;  // 24
  std::int32_t degree;           // 32
  std::int32_t columns_per_variable;  // 36: written
  double* basis_values;          // 40: written
  double lower_bound;            // 48
  double upper_bound;            // 56
  double* knot_list;             // 64
  double* bspline_work;          // 72: written
  double** var_knots;            // 80: written
};
static_assert(offsetof(SplineOptions, knot_method) == 0);
static_assert(offsetof(SplineOptions, basis) == 1);
static_assert(offsetof(SplineOptions, powers) == 2);
static_assert(offsetof(SplineOptions, repeat_boundary) == 3);
static_assert(offsetof(SplineOptions, split) == 4);
static_assert(offsetof(SplineOptions, knot_count) == 8);
static_assert(offsetof(SplineOptions, total_knots) == 12);
static_assert(offsetof(SplineOptions, var_knot_counts) == 16);
static_assert(offsetof(SplineOptions, knot_count_exponent) == 24);
static_assert(offsetof(SplineOptions, degree) == 32);
static_assert(offsetof(SplineOptions, columns_per_variable) == 36);
static_assert(offsetof(SplineOptions, basis_values) == 40);
static_assert(offsetof(SplineOptions, lower_bound) == 48);
static_assert(offsetof(SplineOptions, upper_bound) == 56);
static_assert(offsetof(SplineOptions, knot_list) == 64);
static_assert(offsetof(SplineOptions, bspline_work) == 72);
static_assert(offsetof(SplineOptions, var_knots) == 80);
static_assert(sizeof(SplineOptions) == 88);

// The basis of SplineOptions::basis that is the B-spline's (any other: the
// truncated power basis).
inline constexpr std::uint8_t SPLINE_BASIS_BSPLINE = 1;

// Polynomial options of a constructed effect (type CONSTRUCTED_POLYNOMIAL).
struct PolynomialOptions {
  std::uint8_t standardize;       // 0: 0 none, 1 centre, 2 scale, 3 both
  std::uint8_t moment_source;     // 1: 1 unweighted, 2 weighted, 3 the variables' own
  std::uint8_t reserved_2[2];
  std::int32_t degree_count;      // 4
  std::int32_t* term_ends;        // 8
  std::int32_t* term_starts;      // 16
  double* centres;                // 24
  double* scales;                 // 32
  double* standardized_values;    // 40
};
// Where a polynomial's centres and scales come from (moment_source).
inline constexpr std::uint8_t POLY_MOMENTS_UNWEIGHTED = 1;  // the unweighted moments pass
inline constexpr std::uint8_t POLY_MOMENTS_WEIGHTED = 2;    // the weighted moments pass
inline constexpr std::uint8_t POLY_MOMENTS_OWN = 3;         // the variables' own centres and scales
static_assert(offsetof(PolynomialOptions, standardize) == 0);
static_assert(offsetof(PolynomialOptions, moment_source) == 1);
static_assert(offsetof(PolynomialOptions, degree_count) == 4);
static_assert(offsetof(PolynomialOptions, term_ends) == 8);
static_assert(offsetof(PolynomialOptions, term_starts) == 16);
static_assert(offsetof(PolynomialOptions, centres) == 24);
static_assert(offsetof(PolynomialOptions, scales) == 32);
static_assert(offsetof(PolynomialOptions, standardized_values) == 40);
static_assert(sizeof(PolynomialOptions) == 48);

// Constructed effect types.
inline constexpr std::int32_t CONSTRUCTED_MULTIMEMBER = 1;
inline constexpr std::int32_t CONSTRUCTED_COLLECTION = 2;
inline constexpr std::int32_t CONSTRUCTED_SPLINE = 3;
inline constexpr std::int32_t CONSTRUCTED_POLYNOMIAL = 4;

// One constructed effect.
struct ConstructedEffectSpec {
  const char* name;                   // 0
  std::int32_t name_length;           // 8
  std::int32_t reserved_12;
  const char* display_name;           // 16
  std::int32_t display_name_length;   // 24
  std::int32_t type;                  // 28: CONSTRUCTED_*
  std::int32_t cont_member_count;     // 32
  std::int32_t reserved_36;
  std::int32_t* cont_members;         // 40
  std::int32_t class_member_count;    // 48
  std::int32_t reserved_52;
  std::int32_t* class_members;        // 56
  std::int32_t column_count;          // 64
  std::int32_t value_count;           // 68
  std::int32_t poly_var_count;        // 72
  std::int32_t reserved_76;
  std::int32_t** level_maps;          // 80
  std::int32_t* member_inverse_map;   // 88
  std::int32_t* collection_level_map; // 96
  std::int32_t max_label_length;      // 104
  std::int32_t reserved_108;
  std::int32_t* label_lengths;        // 112
  std::int32_t link_column_count;     // 120
  std::int32_t link_index;            // 124
  std::uint8_t linked;                // 128
  std::uint8_t continuation;          // 129
  std::uint8_t percentile_pass;       // 130
  std::uint8_t accept_all_missing;    // 131
  std::uint8_t normalize;             // 132
  std::uint8_t reserved_133[3];
  char** labels;                      // 136
  double* values;                     // 144
  SplineOptions* spline;              // 152
  PolynomialOptions* polynomial;      // 160
};
static_assert(offsetof(ConstructedEffectSpec, name) == 0);
static_assert(offsetof(ConstructedEffectSpec, name_length) == 8);
static_assert(offsetof(ConstructedEffectSpec, display_name) == 16);
static_assert(offsetof(ConstructedEffectSpec, display_name_length) == 24);
static_assert(offsetof(ConstructedEffectSpec, type) == 28);
static_assert(offsetof(ConstructedEffectSpec, cont_member_count) == 32);
static_assert(offsetof(ConstructedEffectSpec, cont_members) == 40);
static_assert(offsetof(ConstructedEffectSpec, class_member_count) == 48);
static_assert(offsetof(ConstructedEffectSpec, class_members) == 56);
static_assert(offsetof(ConstructedEffectSpec, column_count) == 64);
static_assert(offsetof(ConstructedEffectSpec, value_count) == 68);
static_assert(offsetof(ConstructedEffectSpec, poly_var_count) == 72);
static_assert(offsetof(ConstructedEffectSpec, level_maps) == 80);
static_assert(offsetof(ConstructedEffectSpec, member_inverse_map) == 88);
static_assert(offsetof(ConstructedEffectSpec, collection_level_map) == 96);
static_assert(offsetof(ConstructedEffectSpec, max_label_length) == 104);
static_assert(offsetof(ConstructedEffectSpec, label_lengths) == 112);
static_assert(offsetof(ConstructedEffectSpec, link_column_count) == 120);
static_assert(offsetof(ConstructedEffectSpec, link_index) == 124);
static_assert(offsetof(ConstructedEffectSpec, linked) == 128);
static_assert(offsetof(ConstructedEffectSpec, continuation) == 129);
static_assert(offsetof(ConstructedEffectSpec, percentile_pass) == 130);
static_assert(offsetof(ConstructedEffectSpec, accept_all_missing) == 131);
static_assert(offsetof(ConstructedEffectSpec, normalize) == 132);
static_assert(offsetof(ConstructedEffectSpec, labels) == 136);
static_assert(offsetof(ConstructedEffectSpec, values) == 144);
static_assert(offsetof(ConstructedEffectSpec, spline) == 152);
static_assert(offsetof(ConstructedEffectSpec, polynomial) == 160);
static_assert(sizeof(ConstructedEffectSpec) == 168);

// Sums of the continuous variables for polynomial standardisation.
struct MomentRecord {
  double* sums;                // 0: [cont_count], by continuous-variable index
  double* sums_of_squares;     // 8: [cont_count]
  double total_frequency;      // 16
  double observation_count;    // 24
  double total_weight;         // 32
  std::int32_t var_count;      // 40
  std::int32_t reserved_44;
  std::int32_t* var_indices;   // 48
};
static_assert(offsetof(MomentRecord, sums) == 0);
static_assert(offsetof(MomentRecord, sums_of_squares) == 8);
static_assert(offsetof(MomentRecord, total_frequency) == 16);
static_assert(offsetof(MomentRecord, observation_count) == 24);
static_assert(offsetof(MomentRecord, total_weight) == 32);
static_assert(offsetof(MomentRecord, var_count) == 40);
static_assert(offsetof(MomentRecord, var_indices) == 48);
static_assert(sizeof(MomentRecord) == 56);

// The model description.
struct ModelSpec {
  std::int32_t column_count;            // 0: design columns (zlev)
  std::uint8_t flags;                   // 4: SPEC_* of the first set
  std::uint8_t flags2;                  // 5: SPEC_* of the second set
  std::uint8_t reserved_6[2];
  std::int32_t class_count;             // 8
  std::int32_t reserved_12;
  ClassVarSpec* class_vars;             // 16
  std::int32_t cont_count;              // 24
  std::int32_t reserved_28;
  ContVarSpec* cont_vars;               // 32
  ContVarSpec* freq_var;                // 40
  double freq_value;                    // 48: frequency of the current levelization row
  std::int32_t constructed_count;       // 56
  std::int32_t reserved_60;
  ConstructedEffectSpec* constructed;   // 64
  std::int32_t effect_count;            // 72
  std::int32_t reserved_76;
  EffectSpec* effects;                  // 80
  EffectValue* effect_values;           // 88
  char default_order;                   // 96
  char label_separator;                 // 97
  std::uint8_t reserved_98[6];
  char** column_names;                  // 104: NUL-terminated each
  char** column_labels;                 // 112
  std::int32_t level_format_width;      // 120
  std::int32_t max_level_width;         // 124
  std::int32_t level_row_width;         // 128
  std::uint8_t name_mode;               // 132
  std::uint8_t short_names;             // 133
  std::uint8_t reserved_134[2];
  const char* short_name_text;          // 136
  std::int32_t short_name_prefix;       // 144
  std::int32_t reserved_148;
  const char* effect_separator;         // 152
  std::int32_t effect_separator_size;   // 160
  std::int32_t reserved_164;
  MomentRecord* unweighted_stats;       // 168
  MomentRecord* weighted_stats;         // 176
  std::uint64_t filter_arg;             // 184
  std::int32_t return_code;             // 192: only ever raised by the library
  std::int32_t reserved_196;
};
static_assert(offsetof(ModelSpec, column_count) == 0);
static_assert(offsetof(ModelSpec, flags) == 4);
static_assert(offsetof(ModelSpec, flags2) == 5);
static_assert(offsetof(ModelSpec, class_count) == 8);
static_assert(offsetof(ModelSpec, class_vars) == 16);
static_assert(offsetof(ModelSpec, cont_count) == 24);
static_assert(offsetof(ModelSpec, cont_vars) == 32);
static_assert(offsetof(ModelSpec, freq_var) == 40);
static_assert(offsetof(ModelSpec, freq_value) == 48);
static_assert(offsetof(ModelSpec, constructed_count) == 56);
static_assert(offsetof(ModelSpec, constructed) == 64);
static_assert(offsetof(ModelSpec, effect_count) == 72);
static_assert(offsetof(ModelSpec, effects) == 80);
static_assert(offsetof(ModelSpec, effect_values) == 88);
static_assert(offsetof(ModelSpec, default_order) == 96);
static_assert(offsetof(ModelSpec, label_separator) == 97);
static_assert(offsetof(ModelSpec, column_names) == 104);
static_assert(offsetof(ModelSpec, column_labels) == 112);
static_assert(offsetof(ModelSpec, level_format_width) == 120);
static_assert(offsetof(ModelSpec, max_level_width) == 124);
static_assert(offsetof(ModelSpec, level_row_width) == 128);
static_assert(offsetof(ModelSpec, name_mode) == 132);
static_assert(offsetof(ModelSpec, short_names) == 133);
static_assert(offsetof(ModelSpec, short_name_text) == 136);
static_assert(offsetof(ModelSpec, short_name_prefix) == 144);
static_assert(offsetof(ModelSpec, effect_separator) == 152);
static_assert(offsetof(ModelSpec, effect_separator_size) == 160);
static_assert(offsetof(ModelSpec, unweighted_stats) == 168);
static_assert(offsetof(ModelSpec, weighted_stats) == 176);
static_assert(offsetof(ModelSpec, filter_arg) == 184);
static_assert(offsetof(ModelSpec, return_code) == 192);
static_assert(sizeof(ModelSpec) == 200);

// True when v counts as missing: its exponent bits are all ones (every host
// missing value, any NaN and the infinities).
inline bool is_model_missing(double v) {
  std::uint64_t bits;
  __builtin_memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

}  // namespace zav
