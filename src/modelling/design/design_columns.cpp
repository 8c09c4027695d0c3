// Design columns: counts, column tables, constructed labels and direct
// names (see design_columns.h).
#include "modelling/design/design_columns.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/naming_records.h"

namespace zav {

namespace {

// A zero or negative size gives null without calling the allocator, so an empty table is a null
// pointer and callers that may have no rows must test for it.
void* model_alloc(HostAllocator* a, std::int64_t size, std::uint32_t flags = ALLOC_MODEL_CLEAR) {
  if (size <= 0) return nullptr;
  return a->allocate(a, static_cast<std::uint64_t>(size), flags, 0);
}

// An empty selection (n of 0) stands for everything, and list is not read then. Otherwise e must
// appear in the list, in any position.
bool listed(std::int32_t n, const std::int32_t* list, std::int32_t e) {
  if (n == 0) return true;
  for (std::int32_t k = 0; k < n; ++k)
    if (list[k] == e) return true;
  return false;
}

// Parameterizations that keep one column per level in the full-rank coding
// shift the crossed digits past the reference level.
bool shifts_past_reference(std::int32_t param) {
  return param == PARAM_EFFECT || param == PARAM_REFERENCE || param == PARAM_GLM;
}

// Without an intercept no other column spans the constant, so the first crossed variable of effect
// 0 keeps all its levels; every other crossed variable gives one up. The column count and the
// full-rank enumeration both ask here, which keeps their row numbers equal.
bool first_crossed_keeps_all(const ModelSpec* spec, std::int32_t e, std::int32_t k) {
  return e == 0 && k == 0 && (spec->flags & SPEC_NO_INTERCEPT);
}

// Width of the level part of class member i for labels: the numbered width
// from the level count, or the longest trimmed level text.
std::int32_t level_part_width(const ClassVarSpec& cls) {
  // The added half keeps log10 clear of exact powers of ten, where rounding could lose a digit: 10
  // levels give log10(10.5) + 5 = 6.02, cut to 6, the length of OEFF10.
  if (numbered_level_stem(cls.param)) return numbered_level_width(cls.param, cls.level_count + 0.5);
  std::int32_t w = 0;
  for (std::int32_t k = 0; k < cls.level_count; ++k) {
    const std::int32_t t = get_trimmed_length(cls.level_texts[k], cls.format_width);
    if (t > w) w = t;
  }
  return w;
}

}  // namespace

// Null means the levels are labelled by their own texts, and callers use the returned pointer as
// that test. A changed or added stem needs its letter count matched in numbered_level_width.
const char* numbered_level_stem(std::int32_t param) {
  switch (param) {
    case PARAM_ORTH_EFFECT: return "OEFF%d";
    case PARAM_ORTH_REFERENCE: return "OREF%d";
    case PARAM_POLYNOMIAL: return "POLY%d";
    case PARAM_ORTH_POLYNOMIAL: return "OPOLY%d";
    case PARAM_ORTH_CUMULATIVE: return "OORD%d";
    case PARAM_ORTH_SIGNED_CUMULATIVE: return "OBATH%d";
    default: return nullptr;
  }
}

// extra is the stem's letter count plus one, and the whole part of log10 adds the remaining
// digits: OPOLY with 12.5 gives 1.09 + 6, cut to 7, as in OPOLY12. count must be positive.
std::int32_t numbered_level_width(std::int32_t param, double count) {
  const double extra = param == PARAM_ORTH_POLYNOMIAL || param == PARAM_ORTH_SIGNED_CUMULATIVE ? 6.0 : 5.0;
  return static_cast<std::int32_t>(std::log10(count) + extra);
}

// In full rank, crossed variables of 3 and 4 levels with a nested one of 2 give 2 * 3 * 2 = 12
// class columns, or 3 * 3 * 2 = 18 where the first crossed variable keeps all its levels.
std::int32_t count_effect_columns(ModelSpec* spec, std::int32_t e) {
  EffectSpec& effect = spec->effects[e];
  std::int64_t c;
  if (spec->flags & SPEC_FULL_RANK) {
    c = 1;
    for (std::int32_t k = 0; k < effect.crossed_count; ++k) {
      const std::int32_t levels = spec->class_vars[effect.crossed[k]].level_count;
      c *= first_crossed_keeps_all(spec, e, k) ? levels : levels - 1;
    }
    for (std::int32_t k = 0; k < effect.nested_count; ++k) c *= spec->class_vars[effect.nested[k]].level_count;
  } else {
    // Outside full rank there is one class column for each row of effect.combinations, the table
    // the column table is later built from.
    c = effect.combination_count;
  }
  // Stored before the constructed members multiply in, because build_effect_column_tables needs
  // the class part alone as its fastest radix.
  effect.class_columns = static_cast<std::int32_t>(c);
  for (std::int32_t k = 0; k < effect.constructed_member_count; ++k)
    c *= spec->constructed[effect.constructed_members[k]].column_count;
  return static_cast<std::int32_t>(c);
}

// Each row is a mixed-radix number written as level indices, crossed variables first and nested
// ones after. The last crossed variable changes fastest and the nested combinations slowest.
void enumerate_fullrank_combinations(ModelSpec* spec, HostAllocator* allocator, std::int32_t n, const std::int32_t* list) {
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.class_member_count == 0 || !listed(n, list, e)) continue;
    const std::int32_t m = effect.class_member_count;
    std::int64_t crossed_rows = 1, nested_rows = 1;
    for (std::int32_t k = 0; k < effect.crossed_count; ++k) {
      const std::int32_t levels = spec->class_vars[effect.crossed[k]].level_count;
      crossed_rows *= first_crossed_keeps_all(spec, e, k) ? levels : levels - 1;
    }
    for (std::int32_t k = 0; k < effect.nested_count; ++k) nested_rows *= spec->class_vars[effect.nested[k]].level_count;
    // A crossed variable with a single level that gives one up leaves no columns, so the effect
    // gets no table here.
    if (m * crossed_rows * nested_rows == 0) continue;
    effect.fullrank_table =
        static_cast<std::int32_t*>(model_alloc(allocator, 4 * m * crossed_rows * nested_rows, ALLOC_PROCEDURE));
    std::int32_t* row = effect.fullrank_table;
    for (std::int64_t j = 0; j < nested_rows; ++j) {
      for (std::int64_t l = 0; l < crossed_rows; ++l, row += m) {
        std::int64_t digits = l;
        // Digits are peeled from the last variable back. With radices 2 and 3, l = 4 gives 4 % 3 =
        // 1 for the second variable, then 4 / 3 = 1 for the first.
        for (std::int32_t k = effect.crossed_count - 1; k >= 0; --k) {
          const ClassVarSpec& cls = spec->class_vars[effect.crossed[k]];
          const bool all = first_crossed_keeps_all(spec, e, k);
          const std::int32_t radix = all ? cls.level_count : cls.level_count - 1;
          auto d = static_cast<std::int32_t>(digits % radix);
          digits /= radix;
          // The digit counts the kept levels, so it must step over the reference to become a level
          // index: with 4 levels and reference 1, digits 0, 1, 2 become 0, 2, 3. For other
          // parameterizations the digit stays a plain column number.
          if (!all && shifts_past_reference(cls.param) && d >= cls.reference_level) ++d;
          row[k] = d;
        }
        // Nested variables keep all their levels, so their digits need no shift.
        digits = j;
        for (std::int32_t k = effect.nested_count - 1; k >= 0; --k) {
          const std::int32_t radix = spec->class_vars[effect.nested[k]].level_count;
          row[effect.crossed_count + k] = static_cast<std::int32_t>(digits % radix);
          digits /= radix;
        }
      }
    }
  }
}

// The column counts, class_columns included, must be set before this runs. In full rank the class
// rows are enumerated first, since they are the source copied below.
void build_effect_column_tables(ModelState* model, std::int32_t n, const std::int32_t* list) {
  ModelSpec* spec = model->spec;
  HostAllocator* allocator = model->host_context->allocator;
  const bool full = (spec->flags & SPEC_FULL_RANK) != 0;
  if (full) enumerate_fullrank_combinations(spec, allocator, n, list);
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (!listed(n, list, e)) continue;
    std::int32_t* source = full ? effect.fullrank_table : effect.combinations;
    const std::int32_t m = effect.constructed_member_count;
    if (spec->constructed_count == 0 || m == 0) {
      // With no constructed members the column table is the source table itself, not a copy:
      // changing or freeing one affects the other.
      effect.column_table = source;
      effect.column_table_width = effect.class_member_count;
      continue;
    }
    // Radices: the class part fastest, the first constructed member slowest;
    // one a constructed member, however many the effect has.
    std::vector<std::int64_t> w(static_cast<std::size_t>(m));
    // With 6 class columns and constructed members of 2 and 3 columns, w is {18, 6}. Column 20
    // then splits into 20 / 18 % 2 = 1, 20 / 6 % 3 = 0 and class row 20 % 6 = 2.
    w[m - 1] = effect.class_columns;
    for (std::int32_t k = m - 2; k >= 0; --k)
      w[k] = w[k + 1] * spec->constructed[effect.constructed_members[k + 1]].column_count;
    const std::int32_t width = m + effect.class_member_count;
    effect.column_table_width = width;
    effect.column_table = static_cast<std::int32_t*>(model_alloc(allocator, 4 * static_cast<std::int64_t>(width) * effect.column_count));
    for (std::int32_t j = 0; j < effect.column_count; ++j) {
      std::int32_t* row = effect.column_table + static_cast<std::int64_t>(j) * width;
      for (std::int32_t k = 0; k < m; ++k)
        row[k] = static_cast<std::int32_t>((j / w[k]) % spec->constructed[effect.constructed_members[k]].column_count);
      // An effect without class members may have no source; its rows then hold only the
      // constructed members' column indices.
      if (source && effect.class_columns > 0) {
        const std::int32_t* src = source + static_cast<std::int64_t>(j % effect.class_columns) * effect.class_member_count;
        std::memcpy(row + m, src, 4 * static_cast<std::size_t>(effect.class_member_count));
      }
    }
  }
}

// A row holds the constructed members' column indices first, then the class members' levels. Null
// means the effect has no table; j is not checked against the column count.
const std::int32_t* column_table_row(const EffectSpec* e, std::int32_t j) {
  if (!e->column_table) return nullptr;
  return e->column_table + static_cast<std::int64_t>(j) * e->column_table_width;
}

void build_constructed_labels(ModelState* model, ConstructedEffectSpec* ce) {
  ModelSpec* spec = model->spec;
  // Multimember effects already received their labels when their level union was numbered, so they
  // leave here, as does a repeated call.
  if (ce->labels) return;
  HostAllocator* a = model->host_context->allocator;
  ce->labels = static_cast<char**>(model_alloc(a, 8 * static_cast<std::int64_t>(ce->column_count)));
  ce->label_lengths = static_cast<std::int32_t*>(model_alloc(a, 4 * static_cast<std::int64_t>(ce->column_count)));
  // Columns that get no text (split splines, polynomials) have no label.
  if (ce->labels) std::memset(ce->labels, 0, 8 * static_cast<std::size_t>(ce->column_count));
  if (ce->label_lengths) std::memset(ce->label_lengths, 0, 4 * static_cast<std::size_t>(ce->column_count));
  std::int32_t at = 0;
  // Labels are stored in call order, which must therefore be the column order; calls beyond
  // column_count are dropped. sized is the length readers later copy, so it must not exceed the
  // bytes stored.
  auto put = [&](const char* text, std::int32_t length, std::int32_t sized) {
    if (at >= ce->column_count) return;
    char* label = static_cast<char*>(model_alloc(a, length > 0 ? length : 1));
    std::memcpy(label, text, static_cast<std::size_t>(length));
    ce->labels[at] = label;
    ce->label_lengths[at++] = sized;
  };
  // Spline labels: a variable name (at most 32 characters), a colon and a
  // column number.
  char buffer[128];
  if (ce->type == CONSTRUCTED_COLLECTION) {
    ce->max_label_length = 0;
    for (std::int32_t k = 0; k < ce->cont_member_count; ++k) {
      const VariableInfo* v = spec->cont_vars[ce->cont_members[k]].variable;
      put(v->name, v->name_length, v->name_length);
    }
    // A full-rank collection counts one column fewer for each class member, so the last level of
    // each gets no label and the labels stay in step with the columns.
    const std::int32_t drop = (spec->flags & SPEC_FULL_RANK) ? 1 : 0;
    // NAME:level, the level's whole text: the label is made as long as its
    // variable's name and longest level need.
    std::vector<char> text;
    for (std::int32_t m = 0; m < ce->class_member_count; ++m) {
      const ClassVarSpec& cls = spec->class_vars[ce->class_members[m]];
      const VariableInfo* v = cls.variable;
      // At least 32 bytes are kept because the numbered stems are formatted with that bound,
      // however narrow the variable's format is.
      const std::int32_t level_room = cls.format_width > 32 ? cls.format_width : 32;
      text.resize(static_cast<std::size_t>(v->name_length) + 1 + static_cast<std::size_t>(level_room));
      for (std::int32_t k = 0; k < cls.level_count - drop; ++k) {
        std::int32_t length = v->name_length;
        std::memcpy(text.data(), v->name, static_cast<std::size_t>(length));
        text[static_cast<std::size_t>(length++)] = ':';
        std::int32_t part;
        if (const char* stem = numbered_level_stem(cls.param)) {
          part = numbered_level_width(cls.param, k + 1.5);
          const std::int32_t written = host_format_to_buffer(text.data() + length, 32, stem, k + 1);
          length += written;
        } else {
          part = get_trimmed_length(cls.level_texts[k], cls.format_width);
          std::memcpy(text.data() + length, cls.level_texts[k], static_cast<std::size_t>(part));
          length += part;
        }
        put(text.data(), length, v->name_length + 1 + part);
      }
    }
  } else if (ce->type == CONSTRUCTED_SPLINE && ce->spline && !ce->spline->split) {
    for (std::int32_t k = 0; k < ce->cont_member_count; ++k) {
      const VariableInfo* v = spec->cont_vars[ce->cont_members[k]].variable;
      // columns_per_variable comes from the knot placement, which must have run before the labels
      // are built.
      for (std::int32_t i = 1; i <= ce->spline->columns_per_variable; ++i) {
        const std::int32_t length = ce->cont_member_count > 1
                                        ? host_format_to_buffer(buffer, sizeof buffer, "%*s:%d", v->name_length, v->name, i)
                                        : host_format_to_buffer(buffer, sizeof buffer, "%d", i);
        put(buffer, length, length);
      }
    }
  } else if (ce->type == CONSTRUCTED_POLYNOMIAL && ce->linked && ce->column_count > 0) {
    ce->label_lengths[0] = 0;
  }
  // The maximum is only raised here. It sizes the label buffers later, and a maximum of 0 makes
  // append_column_level_labels skip the effect, its leading blank included.
  for (std::int32_t j = 0; j < ce->column_count; ++j)
    if (ce->label_lengths[j] > ce->max_label_length) ce->max_label_length = ce->label_lengths[j];
}

// Here the list holds indices of constructed effects, not of model effects.
void build_all_constructed_labels(ModelState* model, std::int32_t n, const std::int32_t* list) {
  ModelSpec* spec = model->spec;
  for (std::int32_t k = 0; k < spec->constructed_count; ++k)
    if (listed(n, list, k)) build_constructed_labels(model, &spec->constructed[k]);
}

// Returns the number of characters written and adds no terminator; the caller must provide enough
// room. row must have the column-table layout.
std::int32_t append_column_level_labels(const ModelSpec* spec, const EffectSpec* e, char* out, const std::int32_t* row) {
  const std::int32_t m = e->constructed_member_count;
  std::int32_t at = 0;
  for (std::int32_t k = 0; k < m; ++k) {
    const ConstructedEffectSpec& ce = spec->constructed[e->constructed_members[k]];
    if (ce.max_label_length == 0) continue;
    out[at++] = ' ';
    const std::int32_t length = ce.label_lengths[row[k]];
    if (length > 0 && ce.labels[row[k]]) std::memcpy(out + at, ce.labels[row[k]], static_cast<std::size_t>(length));
    at += length;
  }
  for (std::int32_t i = 0; i < e->class_member_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[e->class_members[i]];
    if (cls.omit_from_labels) continue;
    out[at++] = i == 0 ? ' ' : spec->label_separator;
    // Levels are stored from 0 and numbered from 1 in the label. class_members must list the
    // crossed variables before the nested ones, the order in which full-rank rows are written.
    const std::int32_t v = row[m + i];
    if (const char* stem = numbered_level_stem(cls.param)) {
      at += host_format_to_buffer(out + at, 32, stem, v + 1);
    } else {
      const std::int32_t length = get_trimmed_length(cls.level_texts[v], cls.format_width);
      std::memcpy(out + at, cls.level_texts[v], static_cast<std::size_t>(length));
      at += length;
    }
  }
  return at;
}

// Column tables and constructed labels must exist by now: the rows supply the level parts and
// max_label_length sizes the buffer. name_width must be at least the length of this effect's name.
void build_effect_column_names(ModelSpec* spec, HostAllocator* allocator, std::int32_t e, std::int32_t name_width) {
  EffectSpec& effect = spec->effects[e];
  std::int32_t capacity = name_width;
  for (std::int32_t k = 0; k < effect.constructed_member_count; ++k)
    capacity += spec->constructed[effect.constructed_members[k]].max_label_length + 1;
  for (std::int32_t i = 0; i < effect.class_member_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[effect.class_members[i]];
    if (!cls.omit_from_labels) capacity += level_part_width(cls) + 1 + 8;  // room for numbered parts
  }
  const std::int32_t name_length = static_cast<std::int32_t>(std::strlen(effect.name));
  for (std::int32_t j = 0; j < effect.column_count; ++j) {
    const std::int32_t g = effect.first_column + j;
    char* label = static_cast<char*>(model_alloc(allocator, capacity + 1));
    // The blanks fill the gap between a short name and level parts that start at a common offset.
    std::memset(label, ' ', static_cast<std::size_t>(capacity));
    std::memcpy(label, effect.name, static_cast<std::size_t>(name_length));
    // Mode 1 starts the level parts of all listed effects at the widest name: beside a name of 4
    // characters, a name of 1 is followed by 3 blanks. Otherwise they follow the name directly.
    const std::int32_t start = spec->name_mode == 1 ? name_width : name_length;
    const std::int32_t* row = column_table_row(&effect, j);
    const std::int32_t length = start + (row ? append_column_level_labels(spec, &effect, label + start, row) : 0);
    label[length] = '\0';
    spec->column_labels[g] = label;
    char* name;
    if (spec->short_names) {
      const std::int32_t prefix = spec->short_name_prefix == 0 ? 2 : spec->short_name_prefix;
      // For 12 columns and the default prefix this gives 2 + 2 + 1 + 1 = 6 bytes, enough for _X12
      // and its terminator.
      const std::int32_t size = prefix + 2 + static_cast<std::int32_t>(std::log10(effect.column_count + 0.5)) + 1;
      name = static_cast<char*>(model_alloc(allocator, size));
      if (spec->short_name_prefix == 0) {
        host_format_to_buffer(name, size, "_X%d", j + 1);
      } else {
        host_format_to_buffer(name, size, "%*s%d", spec->short_name_prefix - 1, spec->short_name_text, j + 1);
      }
    } else {
      // The name is made from a copy of at most 32 characters, so turning it into a valid name
      // leaves the full label as it was.
      const std::int32_t n = length < 32 ? length : 32;
      name = static_cast<char*>(model_alloc(allocator, n + 1));
      std::memcpy(name, label, static_cast<std::size_t>(n));
      make_valid_name(nullptr, name, n, 1);
      name[n] = '\0';
    }
    spec->column_names[g] = name;
  }
}

void build_column_names(ModelState* model, std::int32_t n, const std::int32_t* list) {
  ModelSpec* spec = model->spec;
  // Mode 0 hands the work to the design column records, and the effect list plays no part.
  if (spec->name_mode == 0) {
    fill_design_column_records(model);
    return;
  }
  HostAllocator* a = model->host_context->allocator;
  // Both arrays are indexed by the column's position in the whole model, so they span all columns
  // even when only some effects are listed.
  spec->column_names = static_cast<char**>(model_alloc(a, 8 * static_cast<std::int64_t>(spec->column_count)));
  spec->column_labels = static_cast<char**>(model_alloc(a, 8 * static_cast<std::int64_t>(spec->column_count)));
  std::int32_t width = 0;
  // The common width must be known before the first label is built, and only listed effects count
  // towards it.
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    if (!listed(n, list, e)) continue;
    const auto w = static_cast<std::int32_t>(std::strlen(spec->effects[e].name));
    if (w > width) width = w;
  }
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    if (listed(n, list, e)) build_effect_column_names(spec, a, e, width);
}

}  // namespace zav
