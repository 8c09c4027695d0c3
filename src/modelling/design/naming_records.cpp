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

// Copies text (its length) into a blank-filled field of width.
void put_field(char* field, std::int32_t width, const char* text, std::int32_t length) {
  blank(field, static_cast<std::size_t>(width));
  if (text && length > 0) std::memcpy(field, text, static_cast<std::size_t>(length < width ? length : width));
}

std::int32_t trimmed(const char* field, std::int32_t width) { return get_trimmed_length(field, width); }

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
    const std::int32_t nfl = r.nfl > 2 ? r.nfl : 2;
    p = limit - (limit < nfl ? limit : nfl);
  }
  const std::int32_t t = trimmed(r.name, 32);
  return p != 0 && p > t ? t : p;
}

// Composes record label (l) + separator (m) + text (o) into out (256).
void compose_label(char* out, const ClassVarInfo& r, const char* text, std::int32_t o) {
  const std::int32_t g = trimmed(r.label, 256);
  std::int32_t l = r.lprefix >= 0 && r.lprefix <= g ? r.lprefix : g;
  const char* sep = r.sepnv ? r.sepnv : " ";
  std::int32_t m = l == 0 ? 0 : (r.sepnv ? r.sepnv_length : 1);
  if (r.lprefix == -1 && l + o + m > 256) {
    const std::int32_t u = 128 - m;
    if (u < o) {
      if (l <= 128) {
        o = 256 - l - m;
      } else {
        o = u;
        l = 128;
      }
    } else if (l > 128) {
      l = 256 - o - m;
    }
  }
  while (l + o + m > 256) {
    if (o <= l && l > 8) {
      --l;
    } else if (l <= o && o > 8) {
      --o;
    } else if (l < m && o < m && m > 8) {
      --m;
    } else {
      break;
    }
  }
  char composed[256];
  blank(composed, 256);
  std::memcpy(composed, r.label, static_cast<std::size_t>(l));
  std::memcpy(composed + l, sep, static_cast<std::size_t>(m));
  std::memcpy(composed + l + m, text, static_cast<std::size_t>(o));
  std::memcpy(out, composed, 256);
}

// out := out + part (trimmed), cut at width; no separator.
void append_plain(char* out, std::int32_t width, const char* part, std::int32_t part_width) {
  append_with_separator(out, part, width, part_width, nullptr, 0);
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
  return v6 ? 8 : 32;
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
  char copy[32];
  std::memcpy(copy, source, 32);
  left_justify(copy, out, 32);
}

void truncate_names_with_suffix(EffectInfo* names, std::int32_t count, std::int32_t limit, const char* suffix,
                                std::int32_t suffix_length, std::int32_t at_end) {
  if (limit < 1 || limit > 32) limit = validvarname_limit();
  const std::int32_t sl = suffix ? std::clamp(suffix_length, 0, limit) : 0;
  for (std::int32_t k = 0; k < count; ++k) {
    char* name = names[k].name;
    std::int32_t n = trimmed(name, 32);
    if (n > limit) {
      blank(name + limit, static_cast<std::size_t>(32 - limit));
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
    blank(r[k].name, 32);
    blank(r[k].work, 256);
    blank(r[k].label, 256);
    blank(r[k].spare, 32);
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
      std::int32_t shift = 256;
      for (const ClassLevelInfo* node = r.levels; node; node = node->next)
        shift = std::min(shift, leading_blanks(node->label, 256));
      for (ClassLevelInfo* node = r.levels; node && shift > 0; node = node->next) {
        std::memmove(node->label, node->label + shift, static_cast<std::size_t>(256 - shift));
        blank(node->label + 256 - shift, static_cast<std::size_t>(shift));
      }
    }
    const std::int32_t p = prefix_length(r, a);
    for (ClassLevelInfo* node = r.levels; node; node = node->next) {
      const std::int32_t o = trimmed(node->label, 256);
      const std::int32_t f = node->label_part[0] == 0 ? 0 : trimmed(node->label_part, 256);
      char old[256];
      std::memcpy(old, node->label, 256);
      compose_label(node->label, r, old, o);
      std::memcpy(old, node->label_part, 256);
      compose_label(node->label_part, r, old, f);
      make_valid_name(nullptr, node->name_part, 32, 0);
      char value[32];
      std::memcpy(value, node->class_text, 32);
      make_valid_name(nullptr, value, 32, 0);
      blank(node->column_name, 32);
      std::memcpy(node->column_name, r.name, static_cast<std::size_t>(trimmed(r.name, p)));
      append_plain(node->column_name, 32, value, 32);
      make_valid_name(nullptr, node->column_name, 32, 1);
    }
  }
}

void build_effect_names(EffectInfo* records, std::int32_t count) {
  const std::int32_t a = validvarname_limit();
  for (std::int32_t k = 0; k < count; ++k) {
    EffectInfo& e = records[k];
    const char* s = e.sepint ? e.sepint : " * ";
    const std::int32_t sl = e.sepint ? e.sepint_length : 3;
    char n[32], q[32], cl[256], ql[256];
    blank(n, 32);
    blank(q, 32);
    blank(cl, 256);
    blank(ql, 256);
    for (std::int32_t i = 0; i < e.nways; ++i) {
      const ClassLevelInfo* node = e.levels[i];
      if (i < e.named_count) {
        char part[32];
        blank(part, 32);
        const std::int32_t p = prefix_length(*node->owner, a);
        std::memcpy(part, node->owner->name, static_cast<std::size_t>(trimmed(node->owner->name, p)));
        append_plain(part, 32, node->name_part, 32);
        append_plain(n, 32, part, 32);
        append_with_separator(cl, node->label_part, 256, 256, s, sl);
      } else {
        append_plain(n, 32, node->column_name, 32);
        append_with_separator(cl, node->label, 256, 256, s, sl);
      }
    }
    const std::int32_t c = e.quantitative_count;
    for (std::int32_t i = 0; i < c; ++i) {
      const QuantitativeBlock* b = e.quantitative[i];
      const std::int32_t r = i + 33 - c - (trimmed(n, 32) + trimmed(q, 32));
      if (r > 0) append_plain(q, 32, b->name, r < 32 ? r : 32);
      const bool use_name = trimmed(b->label, 256) == 0 && (c > 1 || e.nways > 0);
      append_with_separator(ql, use_name ? b->name : b->label, 256, use_name ? 32 : 256, s, sl);
    }
    blank(e.name, 32);
    blank(e.label, 256);
    if (e.quantitative_first) {
      append_plain(e.name, 32, q, 32);
      append_plain(e.name, 32, n, 32);
      append_with_separator(e.label, ql, 256, 256, s, sl);
      append_with_separator(e.label, cl, 256, 256, s, sl);
    } else {
      append_plain(e.name, 32, n, 32);
      append_plain(e.name, 32, q, 32);
      append_with_separator(e.label, cl, 256, 256, s, sl);
      append_with_separator(e.label, ql, 256, 256, s, sl);
    }
  }
}

void fill_design_column_records(ModelState* model) {
  ModelSpec* spec = model->spec;
  HostAllocator* pool = host_pool_create(0, 1024, 0);
  auto alloc = [&](std::uint64_t size) { return pool->allocate(pool, size, ALLOC_PROCEDURE, 0); };
  const std::int32_t nc = spec->constructed_count;
  ClassVarInfo* records = alloc_class_var_infos(nc + spec->class_count, pool);
  auto new_node = [&](ClassVarInfo* owner, const char* text, std::int32_t length) {
    auto* node = static_cast<ClassLevelInfo*>(alloc(sizeof(ClassLevelInfo)));
    blank(node->class_text, 32);
    blank(node->label, 256);
    blank(node->name_part, 32);
    blank(node->label_part, 256);
    blank(node->column_name, 32);
    node->owner = owner;
    put_field(node->class_text, 32, text, length);
    put_field(node->label, 256, text, length);
    return node;
  };
  std::vector<std::vector<ClassLevelInfo*>> nodes(static_cast<std::size_t>(nc + spec->class_count));
  for (std::int32_t k = 0; k < nc; ++k) {
    const ConstructedEffectSpec& ce = spec->constructed[k];
    ClassVarInfo& r = records[k];
    put_field(r.name, 32, ce.name, ce.name_length);
    put_field(r.label, 256, ce.name, ce.name_length);
    ClassLevelInfo** link = &r.levels;
    for (std::int32_t j = 0; j < ce.column_count; ++j) {
      const char* text = ce.labels ? ce.labels[j] : nullptr;
      ClassLevelInfo* node = new_node(&r, text, text ? ce.label_lengths[j] : 0);
      std::memcpy(node->name_part, node->class_text, 32);
      std::memcpy(node->label_part, node->label, 256);
      *link = node;
      link = &node->next;
      nodes[static_cast<std::size_t>(k)].push_back(node);
    }
  }
  char buffer[32];
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (cls.level_count == 0 || !cls.variable) continue;
    ClassVarInfo& r = records[nc + i];
    put_field(r.name, 32, cls.variable->name, cls.variable->name_length);
    if (cls.variable->label_length > 0) {
      put_field(r.label, 256, cls.variable->label, cls.variable->label_length);
    } else {
      put_field(r.label, 256, cls.variable->name, cls.variable->name_length);
    }
    r.nfl = cls.variable->formatted_width;
    r.cprefix = cls.name_prefix_length;
    r.lprefix = cls.label_prefix_length;
    ClassLevelInfo** link = &r.levels;
    const char* stem = numbered_level_stem(cls.param);
    for (std::int32_t k = 0; k < cls.level_count; ++k) {
      ClassLevelInfo* node = new_node(&r, cls.level_texts[k], cls.format_width);
      if (stem) {
        put_field(node->name_part, 32, buffer, host_format_to_buffer(buffer, sizeof buffer, stem, k + 1));
        // The label part is the stem with a blank before the number.
        const std::int32_t stem_length = static_cast<std::int32_t>(std::strlen(stem)) - 2;
        char spaced[16];
        std::memcpy(spaced, stem, static_cast<std::size_t>(stem_length));
        std::memcpy(spaced + stem_length, " %d", 4);
        put_field(node->label_part, 256, buffer, host_format_to_buffer(buffer, sizeof buffer, spaced, k + 1));
      } else if (cls.param == PARAM_EFFECT || cls.param == PARAM_REFERENCE || cls.param == PARAM_GLM ||
                 cls.param == PARAM_SIGNED_CUMULATIVE) {
        std::memcpy(node->name_part, node->class_text, 32);
        std::memcpy(node->label_part, node->label, 256);
      }
      *link = node;
      link = &node->next;
      nodes[static_cast<std::size_t>(nc + i)].push_back(node);
    }
  }
  std::vector<QuantitativeBlock> blocks(static_cast<std::size_t>(spec->cont_count));
  for (std::int32_t j = 0; j < spec->cont_count; ++j) {
    const VariableInfo* v = spec->cont_vars[j].variable;
    blank(blocks[static_cast<std::size_t>(j)].name, 32);
    blank(blocks[static_cast<std::size_t>(j)].label, 256);
    if (!v) continue;
    put_field(blocks[static_cast<std::size_t>(j)].name, 32, v->name, v->name_length);
    put_field(blocks[static_cast<std::size_t>(j)].label, 256, v->label, v->label_length);
  }
  const std::int32_t columns = spec->column_count;
  auto* infos = static_cast<EffectInfo*>(alloc(sizeof(EffectInfo) * static_cast<std::uint64_t>(columns > 0 ? columns : 1)));
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    const EffectSpec& effect = spec->effects[e];
    const std::int32_t cm = effect.constructed_member_count;
    for (std::int32_t j = 0; j < effect.column_count; ++j) {
      EffectInfo& info = infos[effect.first_column + j];
      blank(info.name, 32);
      blank(info.label, 256);
      if (spec->effect_separator_size != 0) {
        info.sepint = spec->effect_separator;
        info.sepint_length = spec->effect_separator_size - 1;
      }
      info.nways = effect.class_member_count + cm;
      info.named_count = effect.crossed_count + cm;
      info.quantitative_count = effect.cont_member_count;
      info.levels = static_cast<ClassLevelInfo**>(alloc(8 * static_cast<std::uint64_t>(info.nways > 0 ? info.nways : 1)));
      info.quantitative = static_cast<QuantitativeBlock**>(
          alloc(8 * static_cast<std::uint64_t>(info.quantitative_count > 0 ? info.quantitative_count : 1)));
      const std::int32_t* row = column_table_row(&effect, j);
      for (std::int32_t k = 0; k < cm && row; ++k)
        info.levels[k] = nodes[static_cast<std::size_t>(effect.constructed_members[k])][static_cast<std::size_t>(row[k])];
      for (std::int32_t m = 0; m < effect.crossed_count && row; ++m)
        info.levels[cm + m] = nodes[static_cast<std::size_t>(nc + effect.crossed[m])][static_cast<std::size_t>(row[cm + m])];
      for (std::int32_t m = 0; m < effect.nested_count && row; ++m)
        info.levels[cm + effect.crossed_count + m] =
            nodes[static_cast<std::size_t>(nc + effect.nested[m])][static_cast<std::size_t>(row[cm + effect.crossed_count + m])];
      if (!row) info.nways = 0;
      for (std::int32_t q = 0; q < info.quantitative_count; ++q)
        info.quantitative[q] = &blocks[static_cast<std::size_t>(effect.cont_members[q])];
    }
  }
  for (std::int32_t k = 0; k < nc + spec->class_count; ++k) build_class_level_names(&records[k], 1);
  build_effect_names(infos, columns);
  HostAllocator* a = model->host_context->allocator;
  spec->column_names = static_cast<char**>(a->allocate(a, 8 * static_cast<std::uint64_t>(columns > 0 ? columns : 1), ALLOC_MODEL_CLEAR, 0));
  spec->column_labels = static_cast<char**>(a->allocate(a, 8 * static_cast<std::uint64_t>(columns > 0 ? columns : 1), ALLOC_MODEL_CLEAR, 0));
  auto copy_out = [&](const char* text, std::int32_t length, bool normalise) {
    char* out = static_cast<char*>(a->allocate(a, static_cast<std::uint64_t>(length + 1), ALLOC_MODEL_CLEAR, 0));
    std::memcpy(out, text, static_cast<std::size_t>(length));
    if (normalise && length > 0) make_valid_name(nullptr, out, length, 1);
    out[length] = '\0';
    return out;
  };
  for (std::int32_t g = 0; g < columns; ++g) {
    if (g == 0 && !(spec->flags & SPEC_NO_INTERCEPT)) {
      spec->column_names[g] = copy_out("Intercept", 9, true);
      spec->column_labels[g] = copy_out(spec->column_names[g], 9, false);
      continue;
    }
    spec->column_names[g] = copy_out(infos[g].name, trimmed(infos[g].name, 32), true);
    spec->column_labels[g] = copy_out(infos[g].label, trimmed(infos[g].label, 256), false);
  }
  host_pool_destroy(pool);
}

}  // namespace zav
