// Naming records of the design columns (see naming_records.h).
#include "modelling/design/naming_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/design_columns.h"

namespace zav {

namespace {

void blank(char* field, std::size_t width) { std::memset(field, ' ', width); }
// A whole field of a record blank-filled (its width from the field itself).
template <std::size_t N>
void blank(char (&field)[N]) {
  blank(field, N);
}

// Copies text (its length) into a blank-filled field of width.
void put_field(char* field, std::int32_t width, const char* text, std::int32_t length) {
  blank(field, static_cast<std::size_t>(width));
  if (text && length > 0) std::memcpy(field, text, static_cast<std::size_t>(length < width ? length : width));
}
template <std::size_t N>
void put_field(char (&field)[N], const char* text, std::int32_t length) {
  put_field(field, static_cast<std::int32_t>(N), text, length);
}

// One field copied whole into another of the same width.
template <std::size_t N>
void copy_field(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

std::int32_t trimmed(const char* field, std::int32_t width) { return get_trimmed_length(field, width); }
template <std::size_t N>
std::int32_t trimmed(const char (&field)[N]) {
  return trimmed(field, static_cast<std::int32_t>(N));
}

bool equal_folded(const char* text, std::int32_t length, const char* word) {
  const auto n = static_cast<std::int32_t>(std::strlen(word));
  if (trimmed(text, length) != n) return false;
  for (std::int32_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

void read_validvarname(bool* v6, bool* any) {
  char buffer[8];
  const char* text = buffer;
  std::int32_t length = 8;
  *v6 = *any = false;
  if (host_get_option_text("VALIDVARNAME", 12, 0, 0, 0, &text, &length, 0, host_root->step_context->context_handle) != 0)
    return;
  *v6 = equal_folded(text, length, "V6");
  *any = equal_folded(text, length, "ANY");
}

// The prefix length of a record's name in column names.
std::int32_t prefix_length(const ClassVarInfo& r, std::int32_t a) {
  const std::int32_t limit = r.name_limit > 0 && r.name_limit <= a ? r.name_limit : a;
  std::int32_t p;
  if (r.cprefix >= 0) {
    p = r.cprefix;
  } else {
    const std::int32_t format_width = r.nfl > 2 ? r.nfl : 2;
    p = limit - (limit < format_width ? limit : format_width);
  }
  const std::int32_t t = trimmed(r.name);
  return p != 0 && p > t ? t : p;
}

// Composes record label (l) + separator (m) + text (o) into out, a label
// field. A label too long for the field gives up at most half of it to a
// long text; every part then shrinks by one in turn, none below 8.
void compose_label(char (&out)[kLabelWidth], const ClassVarInfo& r, const char* text, std::int32_t o) {
  constexpr std::int32_t half = kLabelWidth / 2;
  constexpr std::int32_t shortest = 8;
  const std::int32_t g = trimmed(r.label);
  std::int32_t l = r.lprefix >= 0 && r.lprefix <= g ? r.lprefix : g;
  const char* sep = r.sepnv ? r.sepnv : " ";
  std::int32_t m = l == 0 ? 0 : (r.sepnv ? r.sepnv_length : 1);
  if (r.lprefix == -1 && l + o + m > kLabelWidth) {
    const std::int32_t u = half - m;
    if (u < o) {
      if (l <= half) {
        o = kLabelWidth - l - m;
      } else {
        o = u;
        l = half;
      }
    } else if (l > half) {
      l = kLabelWidth - o - m;
    }
  }
  while (l + o + m > kLabelWidth) {
    if (o <= l && l > shortest) {
      --l;
    } else if (l <= o && o > shortest) {
      --o;
    } else if (l < m && o < m && m > shortest) {
      --m;
    } else {
      break;
    }
  }
  char composed[kLabelWidth];
  blank(composed);
  std::memcpy(composed, r.label, static_cast<std::size_t>(l));
  std::memcpy(composed + l, sep, static_cast<std::size_t>(m));
  std::memcpy(composed + l + m, text, static_cast<std::size_t>(o));
  copy_field(out, composed);
}

// out := out + part (trimmed), cut at out's width; no separator.
template <std::size_t N>
void append_plain(char (&out)[N], const char* part, std::int32_t part_width) {
  append_with_separator(out, part, static_cast<std::int32_t>(N), part_width, nullptr, 0);
}
template <std::size_t N, std::size_t M>
void append_plain(char (&out)[N], const char (&part)[M]) {
  append_plain(out, part, static_cast<std::int32_t>(M));
}

// text := text + separator + other (both trimmed), cut at text's width.
template <std::size_t N, std::size_t M>
void append_separated(char (&text)[N], const char (&other)[M], const char* separator, std::int32_t separator_length) {
  append_with_separator(text, other, static_cast<std::int32_t>(N), static_cast<std::int32_t>(M), separator,
                        separator_length);
}

// Left-justifies the text of a field of width (ended at its first NUL) into
// out, blank-filled; source and out may be the same field.
void left_justify(const char* source, char* out, std::int32_t width) {
  std::int32_t n = 0;
  while (n < width && source[n] != '\0') ++n;
  std::int32_t lead = 0;
  while (lead < n && source[lead] == ' ') ++lead;
  std::memmove(out, source + lead, static_cast<std::size_t>(n - lead));
  blank(out + (n - lead), static_cast<std::size_t>(width - (n - lead)));
}

// The leading blanks of a field of width (width when it is all blanks).
std::int32_t leading_blanks(const char* field, std::int32_t width) {
  std::int32_t n = 0;
  while (n < width && field[n] == ' ') ++n;
  return n;
}

}  // namespace

std::int32_t validvarname_limit() {
  bool v6, any;
  read_validvarname(&v6, &any);
  return v6 ? 8 : kNameWidth;
}

bool validvarname_is_any() {
  bool v6, any;
  read_validvarname(&v6, &any);
  return any;
}

void make_valid_name(void* context, char* name, std::int32_t length, std::int32_t host) {
  if (host) {
    host_make_valid_name(context, name, length);
    return;
  }
  if (length <= 0 || validvarname_is_any()) return;
  left_justify(name, name, length);
  const std::int32_t n = trimmed(name, length);
  if (n == 0 || name[0] == 'E') return;
  for (std::int32_t i = 0; i < n; ++i)
    if (!std::strchr("1234567890.-+E", name[i])) return;
  for (std::int32_t i = 0; i < n; ++i) {
    const char c = name[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') continue;
    name[i] = c == '+' ? 'P' : c == '-' ? 'N' : c == '.' ? 'D' : '_';
  }
}

void left_justify_name(const char* source, char* out) {
  char copy[kNameWidth];
  std::memcpy(copy, source, sizeof copy);
  left_justify(copy, out, kNameWidth);
}

void truncate_names_with_suffix(EffectInfo* names, std::int32_t count, std::int32_t limit, const char* suffix,
                                std::int32_t suffix_length, std::int32_t at_end) {
  if (limit < 1 || limit > kNameWidth) limit = validvarname_limit();
  const std::int32_t sl = suffix ? std::clamp(suffix_length, 0, limit) : 0;
  for (std::int32_t k = 0; k < count; ++k) {
    char* name = names[k].name;
    std::int32_t n = trimmed(names[k].name);
    if (n > limit) {
      blank(name + limit, static_cast<std::size_t>(kNameWidth - limit));
      n = limit;
    }
    if (sl == 0) continue;
    const std::int32_t at = at_end ? std::max(n - sl, 0) : n + sl > limit ? limit - sl : n;
    std::memcpy(name + at, suffix, static_cast<std::size_t>(sl));
  }
}

std::int32_t concat_nonblank(char* out, const char* a, const char* b, std::int32_t width, std::int32_t a_length,
                             std::int32_t b_length) {
  if (width <= 0) return 0;
  blank(out, static_cast<std::size_t>(width));
  std::int32_t n = 0;
  for (const auto& [text, length] : {std::pair{a, a_length}, std::pair{b, b_length}})
    for (std::int32_t i = 0; text && i < length && n < width; ++i)
      if (text[i] != ' ') out[n++] = text[i];
  return n;
}

void append_with_separator(char* text, const char* other, std::int32_t width, std::int32_t other_width,
                           const char* separator, std::int32_t separator_length) {
  std::int32_t at = trimmed(text, width);
  const std::int32_t n = trimmed(other, other_width);
  if (at > 0 && n > 0 && separator) {
    for (std::int32_t i = 0; i < separator_length && at < width; ++i) text[at++] = separator[i];
  }
  for (std::int32_t i = 0; i < n && at < width; ++i) text[at++] = other[i];
}

ClassVarInfo* alloc_class_var_infos(std::int32_t count, HostAllocator* pool) {
  if (count <= 0) return nullptr;
  auto* r = static_cast<ClassVarInfo*>(
      pool->allocate(pool, sizeof(ClassVarInfo) * static_cast<std::uint64_t>(count), ALLOC_PROCEDURE, 0));
  if (!r) return nullptr;
  for (std::int32_t k = 0; k < count; ++k) {
    blank(r[k].name);
    blank(r[k].work);
    blank(r[k].label);
    blank(r[k].spare);
    r[k].cprefix = r[k].lprefix = -1;
  }
  return r;
}

void build_class_level_names(ClassVarInfo* records, std::int32_t count) {
  const std::int32_t a = validvarname_limit();
  for (std::int32_t k = 0; k < count; ++k) {
    ClassVarInfo& r = records[k];
    if (r.numeric) {
      // The level labels are left-aligned together: the fewest leading
      // blanks of any label are taken from every label.
      std::int32_t shift = kLabelWidth;
      for (const ClassLevelInfo* node = r.levels; node; node = node->next)
        shift = std::min(shift, leading_blanks(node->label, kLabelWidth));
      for (ClassLevelInfo* node = r.levels; node && shift > 0; node = node->next) {
        std::memmove(node->label, node->label + shift, static_cast<std::size_t>(kLabelWidth - shift));
        blank(node->label + kLabelWidth - shift, static_cast<std::size_t>(shift));
      }
    }
    const std::int32_t p = prefix_length(r, a);
    for (ClassLevelInfo* node = r.levels; node; node = node->next) {
      const std::int32_t o = trimmed(node->label);
      const std::int32_t f = node->label_part[0] == 0 ? 0 : trimmed(node->label_part);
      char old[kLabelWidth];
      copy_field(old, node->label);
      compose_label(node->label, r, old, o);
      copy_field(old, node->label_part);
      compose_label(node->label_part, r, old, f);
      make_valid_name(nullptr, node->name_part, kNameWidth, 0);
      char value[kNameWidth];
      copy_field(value, node->class_text);
      make_valid_name(nullptr, value, kNameWidth, 0);
      blank(node->column_name);
      std::memcpy(node->column_name, r.name, static_cast<std::size_t>(trimmed(r.name, p)));
      append_plain(node->column_name, value);
      make_valid_name(nullptr, node->column_name, kNameWidth, 1);
    }
  }
}

void build_effect_names(EffectInfo* records, std::int32_t count) {
  const std::int32_t a = validvarname_limit();
  for (std::int32_t k = 0; k < count; ++k) {
    EffectInfo& e = records[k];
    const char* s = e.sepint ? e.sepint : " * ";
    const std::int32_t sl = e.sepint ? e.sepint_length : 3;
    char n[kNameWidth], q[kNameWidth], cl[kLabelWidth], ql[kLabelWidth];
    blank(n);
    blank(q);
    blank(cl);
    blank(ql);
    for (std::int32_t i = 0; i < e.nways; ++i) {
      const ClassLevelInfo* node = e.levels[i];
      if (i < e.named_count) {
        char part[kNameWidth];
        blank(part);
        const std::int32_t p = prefix_length(*node->owner, a);
        std::memcpy(part, node->owner->name, static_cast<std::size_t>(trimmed(node->owner->name, p)));
        append_plain(part, node->name_part);
        append_plain(n, part);
        append_separated(cl, node->label_part, s, sl);
      } else {
        append_plain(n, node->column_name);
        append_separated(cl, node->label, s, sl);
      }
    }
    // The quantitative names share what the name field leaves, one
    // character of it kept for each block still to come.
    const std::int32_t c = e.quantitative_count;
    for (std::int32_t i = 0; i < c; ++i) {
      const QuantitativeBlock* b = e.quantitative[i];
      const std::int32_t r = i + kNameWidth + 1 - c - (trimmed(n) + trimmed(q));
      if (r > 0) append_plain(q, b->name, r < kNameWidth ? r : kNameWidth);
      const bool use_name = trimmed(b->label) == 0 && (c > 1 || e.nways > 0);
      if (use_name) {
        append_separated(ql, b->name, s, sl);
      } else {
        append_separated(ql, b->label, s, sl);
      }
    }
    blank(e.name);
    blank(e.label);
    if (e.quantitative_first) {
      append_plain(e.name, q);
      append_plain(e.name, n);
      append_separated(e.label, ql, s, sl);
      append_separated(e.label, cl, s, sl);
    } else {
      append_plain(e.name, n);
      append_plain(e.name, q);
      append_separated(e.label, cl, s, sl);
      append_separated(e.label, ql, s, sl);
    }
  }
}

namespace {

// Where fill_design_column_records takes its memory: the records from a
// pool of their own, destroyed at the end, and the names and labels it
// copies out from the model's allocator. A pool that cannot be made or an
// allocation that fails ends the step for lack of memory (the host reports
// it; no message), the pool destroyed first: the records die with the step.
struct NamingMemory {
  HostAllocator* pool;
  HostAllocator* model;

  [[noreturn]] void out_of_memory() const {
    if (pool) host_pool_destroy(pool);
    host_clear_condition(0);
    host_end_step(RC_OUT_OF_MEMORY, 0);
  }
  void* from_pool(std::uint64_t size) const { return checked(pool->allocate(pool, size, ALLOC_PROCEDURE, 0)); }
  void* for_model(std::uint64_t size) const { return checked(model->allocate(model, size, ALLOC_MODEL_CLEAR, 0)); }

 private:
  void* checked(void* block) const {
    if (!block || host_condition_pending() > 0) out_of_memory();
    return block;
  }
};

// The size of an array of count elements, of one at least.
std::uint64_t at_least_one(std::int32_t count) { return static_cast<std::uint64_t>(count > 0 ? count : 1); }

// Each record's level nodes in order (the records link them in a list).
using LevelNodes = std::vector<std::vector<ClassLevelInfo*>>;

// A level node of owner, with blank texts: text (length) as its `class`
// and its label.
ClassLevelInfo* new_level_node(const NamingMemory& memory, ClassVarInfo* owner, const char* text, std::int32_t length) {
  auto* node = static_cast<ClassLevelInfo*>(memory.from_pool(sizeof(ClassLevelInfo)));
  blank(node->class_text);
  blank(node->label);
  blank(node->name_part);
  blank(node->label_part);
  blank(node->column_name);
  node->owner = owner;
  put_field(node->class_text, text, length);
  put_field(node->label, text, length);
  return node;
}

// Links node at the end of r's level list and of its nodes.
void append_level_node(ClassVarInfo& r, ClassLevelInfo*& last, std::vector<ClassLevelInfo*>& nodes, ClassLevelInfo* node) {
  (last ? last->next : r.levels) = node;
  last = node;
  nodes.push_back(node);
}

// The record of a constructed effect: its name as name and label, one level
// node per column, each level's text its name and label part.
void fill_constructed_record(const NamingMemory& memory, const ConstructedEffectSpec& ce, ClassVarInfo& r,
                             std::vector<ClassLevelInfo*>& nodes) {
  put_field(r.name, ce.name, ce.name_length);
  put_field(r.label, ce.name, ce.name_length);
  ClassLevelInfo* last = nullptr;
  for (std::int32_t j = 0; j < ce.column_count; ++j) {
    const char* text = ce.labels ? ce.labels[j] : nullptr;
    ClassLevelInfo* node = new_level_node(memory, &r, text, text ? ce.label_lengths[j] : 0);
    copy_field(node->name_part, node->class_text);
    copy_field(node->label_part, node->label);
    append_level_node(r, last, nodes, node);
  }
}

// The name and label parts of level k (0-based) under parameterization
// param: numbered ("OEFF3", "OEFF 3") where the parameterization numbers
// its columns, the level's own texts where it names them by level, and
// blank otherwise.
void set_level_parts(ClassLevelInfo* node, std::int32_t param, std::int32_t k) {
  if (const char* stem = numbered_level_stem(param)) {
    char number[kNameWidth];
    put_field(node->name_part, number, host_format_to_buffer(number, sizeof number, stem, k + 1));
    // The label part is the stem with a blank before the number.
    const std::int32_t stem_length = static_cast<std::int32_t>(std::strlen(stem)) - 2;
    char spaced[16];
    std::memcpy(spaced, stem, static_cast<std::size_t>(stem_length));
    std::memcpy(spaced + stem_length, " %d", 4);
    put_field(node->label_part, number, host_format_to_buffer(number, sizeof number, spaced, k + 1));
  } else if (param == PARAM_EFFECT || param == PARAM_REFERENCE || param == PARAM_GLM ||
             param == PARAM_SIGNED_CUMULATIVE) {
    copy_field(node->name_part, node->class_text);
    copy_field(node->label_part, node->label);
  }
}

// The record of a CLASS variable with levels: its name, its label (its name
// when it has none), its format width and prefixes, one node per level.
void fill_class_record(const NamingMemory& memory, const ClassVarSpec& cls, ClassVarInfo& r,
                       std::vector<ClassLevelInfo*>& nodes) {
  const VariableInfo& v = *cls.variable;
  put_field(r.name, v.name, v.name_length);
  if (v.label_length > 0) {
    put_field(r.label, v.label, v.label_length);
  } else {
    put_field(r.label, v.name, v.name_length);
  }
  r.nfl = v.formatted_width;
  r.cprefix = cls.name_prefix_length;
  r.lprefix = cls.label_prefix_length;
  ClassLevelInfo* last = nullptr;
  for (std::int32_t k = 0; k < cls.level_count; ++k) {
    ClassLevelInfo* node = new_level_node(memory, &r, cls.level_texts[k], cls.format_width);
    set_level_parts(node, cls.param, k);
    append_level_node(r, last, nodes, node);
  }
}

// One block per continuous variable: its name and label (blank for an
// entry without a variable).
std::vector<QuantitativeBlock> quantitative_blocks(const ModelSpec& spec) {
  std::vector<QuantitativeBlock> blocks(static_cast<std::size_t>(spec.cont_count));
  for (std::int32_t j = 0; j < spec.cont_count; ++j) {
    QuantitativeBlock& block = blocks[static_cast<std::size_t>(j)];
    const VariableInfo* v = spec.cont_vars[j].variable;
    blank(block.name);
    blank(block.label);
    if (!v) continue;
    put_field(block.name, v->name, v->name_length);
    put_field(block.label, v->label, v->label_length);
  }
  return blocks;
}

// The record of column j of effect: the effect separator, and the level
// node of each member that row j of the effect's column table names
// (constructed members, then crossed, then nested), and the blocks of its
// continuous members.
void fill_effect_column(const NamingMemory& memory, const ModelSpec& spec, const EffectSpec& effect, std::int32_t j,
                        const LevelNodes& nodes, std::vector<QuantitativeBlock>& blocks, EffectInfo& info) {
  const std::int32_t constructed = spec.constructed_count;
  const std::int32_t constructed_members = effect.constructed_member_count;
  blank(info.name);
  blank(info.label);
  if (spec.effect_separator_size != 0) {
    info.sepint = spec.effect_separator;
    info.sepint_length = spec.effect_separator_size - 1;
  }
  info.nways = effect.class_member_count + constructed_members;
  info.named_count = effect.crossed_count + constructed_members;
  info.quantitative_count = effect.cont_member_count;
  info.levels = static_cast<ClassLevelInfo**>(memory.from_pool(sizeof(ClassLevelInfo*) * at_least_one(info.nways)));
  info.quantitative =
      static_cast<QuantitativeBlock**>(memory.from_pool(sizeof(QuantitativeBlock*) * at_least_one(info.quantitative_count)));
  const std::int32_t* row = column_table_row(&effect, j);
  auto node_of = [&](std::int32_t record, std::int32_t position) {
    return nodes[static_cast<std::size_t>(record)][static_cast<std::size_t>(row[position])];
  };
  if (row) {
    std::int32_t position = 0;
    for (std::int32_t k = 0; k < constructed_members; ++k, ++position)
      info.levels[position] = node_of(effect.constructed_members[k], position);
    for (std::int32_t m = 0; m < effect.crossed_count; ++m, ++position)
      info.levels[position] = node_of(constructed + effect.crossed[m], position);
    for (std::int32_t m = 0; m < effect.nested_count; ++m, ++position)
      info.levels[position] = node_of(constructed + effect.nested[m], position);
  } else {
    info.nways = 0;
  }
  for (std::int32_t q = 0; q < info.quantitative_count; ++q)
    info.quantitative[q] = &blocks[static_cast<std::size_t>(effect.cont_members[q])];
}

// column_names and column_labels from the records, NUL-terminated in
// blocks of the model's allocator: "Intercept" for column 0 of a model with
// an intercept, and each name normalised by the host.
void copy_out_names(const NamingMemory& memory, ModelSpec* spec, const EffectInfo* infos) {
  const std::int32_t columns = spec->column_count;
  spec->column_names = static_cast<char**>(memory.for_model(sizeof(char*) * at_least_one(columns)));
  spec->column_labels = static_cast<char**>(memory.for_model(sizeof(char*) * at_least_one(columns)));
  auto copy_out = [&](const char* text, std::int32_t length, bool normalise) {
    auto* out = static_cast<char*>(memory.for_model(static_cast<std::uint64_t>(length + 1)));
    std::memcpy(out, text, static_cast<std::size_t>(length));
    if (normalise && length > 0) make_valid_name(nullptr, out, length, 1);
    out[length] = '\0';
    return out;
  };
  for (std::int32_t g = 0; g < columns; ++g) {
    if (g == 0 && !(spec->flags & SPEC_NO_INTERCEPT)) {
      static constexpr char kIntercept[] = "Intercept";
      constexpr auto length = static_cast<std::int32_t>(sizeof kIntercept - 1);
      spec->column_names[g] = copy_out(kIntercept, length, true);
      spec->column_labels[g] = copy_out(spec->column_names[g], length, false);
      continue;
    }
    spec->column_names[g] = copy_out(infos[g].name, trimmed(infos[g].name), true);
    spec->column_labels[g] = copy_out(infos[g].label, trimmed(infos[g].label), false);
  }
}

}  // namespace

void fill_design_column_records(ModelState* model) {
  ModelSpec* spec = model->spec;
  NamingMemory memory{host_pool_create(0, 1024, 0), model->host_context->allocator};
  if (!memory.pool) memory.out_of_memory();
  const std::int32_t constructed = spec->constructed_count;
  const std::int32_t record_count = constructed + spec->class_count;
  ClassVarInfo* records = alloc_class_var_infos(record_count, memory.pool);
  if (!records && record_count > 0) memory.out_of_memory();
  LevelNodes nodes(static_cast<std::size_t>(record_count));
  for (std::int32_t k = 0; k < constructed; ++k)
    fill_constructed_record(memory, spec->constructed[k], records[k], nodes[static_cast<std::size_t>(k)]);
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (cls.level_count == 0 || !cls.variable) continue;
    fill_class_record(memory, cls, records[constructed + i], nodes[static_cast<std::size_t>(constructed + i)]);
  }
  std::vector<QuantitativeBlock> blocks = quantitative_blocks(*spec);
  const std::int32_t columns = spec->column_count;
  auto* infos = static_cast<EffectInfo*>(memory.from_pool(sizeof(EffectInfo) * at_least_one(columns)));
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    const EffectSpec& effect = spec->effects[e];
    for (std::int32_t j = 0; j < effect.column_count; ++j)
      fill_effect_column(memory, *spec, effect, j, nodes, blocks, infos[effect.first_column + j]);
  }
  for (std::int32_t k = 0; k < record_count; ++k) build_class_level_names(&records[k], 1);
  build_effect_names(infos, columns);
  copy_out_names(memory, spec, infos);
  host_pool_destroy(memory.pool);
}

}  // namespace zav
