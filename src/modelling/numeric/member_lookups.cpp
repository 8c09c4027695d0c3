// Member lookups of an effect (see member_lookups.h).
#include "modelling/numeric/member_lookups.h"

#include <cstring>

#include "host/fixed_text.h"
#include "host/module_entry.h"
#include "modelling/numeric/text_utilities.h"

namespace zav {

namespace {

// An effect stores its constructed members as indexes into the ModelSpec's constructed array, so
// nothing can be resolved without model_spec. Callers take null as a member that does not exist:
// the counting and listing lookups pass over it and the text lookup answers -1.
const ConstructedEffectSpec* constructed_member(const EffectSpec* effect, std::int32_t member) {
  if (member < 0 || member >= effect->constructed_member_count || !effect->model_spec) return nullptr;
  return &effect->model_spec->constructed[effect->constructed_members[member]];
}

// The values a collection gives one class member: one per level, one fewer
// under the full-rank coding (as compute_constructed_values lays them out).
std::int32_t collection_block(const ModelSpec* spec, std::int32_t var) {
  const std::int32_t levels = spec->class_vars[var].level_count;
  return (spec->flags & SPEC_FULL_RANK) ? levels - 1 : levels;
}

// The value position of level L of the collection's class member i: the
// continuous members first, then each member's block. -1 when the level has
// no value of its own (unknown, or past a block shortened by the full-rank
// coding).
std::int32_t collection_position(const ModelSpec* spec, const ConstructedEffectSpec* ce, std::int32_t i,
                                 std::int32_t L) {
  const std::int32_t block = collection_block(spec, ce->class_members[i]);
  if (L < 0 || L >= block) return -1;
  // With 2 continuous members and class members of 3 and 4 levels, level 2 of member i = 1 sits at
  // 2 + 3 + 2 = 7. Under the full-rank coding the blocks are 2 and 3 long, so the same level is at
  // 2 + 2 + 2 = 6 and level 3 has already been answered with -1.
  std::int32_t at = ce->cont_member_count;
  for (std::int32_t j = 0; j < i; ++j) at += collection_block(spec, ce->class_members[j]);
  return at + L;
}

// A null text gets length 0, so it compares as a blank one.
std::int32_t text_length(const char* text) { return text ? static_cast<std::int32_t>(std::strlen(text)) : 0; }

// The level of class variable var whose text equals text, or -1.
std::int32_t level_named(const ClassVarSpec& cls, const char* text) {
  for (std::int32_t L = 0; L < cls.level_count; ++L)
    if (compare_trimmed(cls.level_texts[L], cls.format_width, text, text_length(text)) == 0) return L;
  return -1;
}

bool listed(const std::int32_t* list, std::int32_t n, std::int32_t value) {
  for (std::int32_t i = 0; i < n; ++i)
    if (list[i] == value) return true;
  return false;
}

}  // namespace

std::int32_t count_member_columns(const EffectSpec* effect, std::int32_t member) {
  // The class part is tested first because its number is one past the last constructed member,
  // which constructed_member rejects.
  if (member == effect->constructed_member_count) return effect->class_member_count;
  const ConstructedEffectSpec* ce = constructed_member(effect, member);
  if (!ce) return 0;
  if (ce->type == CONSTRUCTED_MULTIMEMBER) return 1;
  if (ce->type == CONSTRUCTED_COLLECTION) return ce->class_member_count;
  return 0;
}

std::int32_t count_effect_member_columns(const EffectSpec* effect) {
  std::int32_t n = 0;
  for (std::int32_t m = 0; m <= effect->constructed_member_count; ++m) n += count_member_columns(effect, m);
  return n;
}

// The caller sizes out: class_member_count entries for each multimember or collection member, plus
// the effect's own class_member_count. count_effect_member_columns is not that size, since it
// counts a multimember member as 1.
std::int32_t get_member_level_indices(const EffectSpec* effect, std::int32_t column, std::int32_t* out) {
  if (!effect->column_table || column < 0 || column >= effect->column_count) return 0;
  // The product is formed in 64 bits, because column times table width can pass the 32-bit range
  // before the table itself is unusable.
  const std::int32_t* row = effect->column_table + static_cast<std::int64_t>(column) * effect->column_table_width;
  const std::int32_t cm = effect->constructed_member_count;
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < cm; ++k) {
    const ConstructedEffectSpec* ce = constructed_member(effect, k);
    if (!ce) continue;
    const std::int32_t c = row[k];
    if (ce->type == CONSTRUCTED_MULTIMEMBER) {
      for (std::int32_t j = 0; j < ce->class_member_count; ++j)
        out[n++] = ce->member_inverse_map ? ce->member_inverse_map[static_cast<std::int64_t>(j) * ce->column_count + c] : -1;
    } else if (ce->type == CONSTRUCTED_COLLECTION) {
      // The map holds one row per class member over the collection's level
      // columns, which follow its continuous members.
      const std::int32_t width = ce->column_count - ce->cont_member_count;
      // A column of a continuous member makes this negative, and every class member then reports
      // -1. With 2 continuous members and 9 columns, width is 7; c = 4 gives at = 2, and class
      // member 1 reads map entry 1 * 7 + 2 = 9.
      const std::int32_t at = c - ce->cont_member_count;
      for (std::int32_t j = 0; j < ce->class_member_count; ++j)
        out[n++] = ce->collection_level_map && at >= 0 && at < width
                       ? ce->collection_level_map[static_cast<std::int64_t>(j) * width + at]
                       : -1;
    }
  }
  // A row holds one column number per constructed member first, so the class part begins at entry
  // cm.
  for (std::int32_t i = 0; i < effect->class_member_count; ++i) out[n++] = row[cm + i];
  return n;
}

// At most class_member_count positions are written for either type, which is the room the caller
// must provide.
std::int32_t find_member_positions(const ModelState* model, const ConstructedEffectSpec* ce, std::int32_t* positions,
                                   std::uint8_t* seen) {
  const std::int32_t* levels = model->level_index;
  std::int32_t n = 0;
  if (ce->type == CONSTRUCTED_MULTIMEMBER) {
    std::memset(seen, 0, static_cast<std::size_t>(ce->column_count > 0 ? ce->column_count : 0));
    for (std::int32_t i = 0; i < ce->class_member_count; ++i) {
      const std::int32_t L = levels[ce->class_members[i]];
      if (L < 0 || !ce->level_maps || !ce->level_maps[i]) continue;
      const std::int32_t at = ce->level_maps[i][L];
      // Two members whose current levels map to the same column yield that column once, at the
      // place of the first of them. A negative map entry means the level has no column here.
      if (at < 0 || at >= ce->column_count || seen[at]) continue;
      seen[at] = 1;
      positions[n++] = at;
    }
    return n;
  }
  if (ce->type == CONSTRUCTED_COLLECTION) {
    for (std::int32_t i = 0; i < ce->class_member_count; ++i) {
      // No duplicate check is needed as above, because the blocks of different class members do
      // not overlap. A member with an unknown level, or with the level the full-rank coding drops,
      // adds nothing.
      const std::int32_t at = collection_position(model->spec, ce, i, levels[ce->class_members[i]]);
      if (at >= 0) positions[n++] = at;
    }
    return n;
  }
  // This keeps an unsupported type apart from 0, which means that the observation reaches no
  // position.
  return -1;
}

std::int32_t find_level_by_text(const EffectSpec* effect, std::int32_t member, const char* const* texts,
                                std::int32_t n) {
  const ModelSpec* spec = effect->model_spec;
  if (!spec || !texts) return -1;
  if (member == effect->constructed_member_count) {
    const std::int32_t width = effect->class_member_count;
    if (n < width || !effect->combinations) return -1;
    for (std::int32_t r = 0; r < effect->combination_count; ++r) {
      const std::int32_t* row = effect->combinations + static_cast<std::int64_t>(r) * width;
      bool equal = true;
      for (std::int32_t i = 0; i < width && equal; ++i) {
        const ClassVarSpec& cls = spec->class_vars[effect->class_members[i]];
        // The level index is checked before it is used to pick a text, so a combination row with
        // an unknown level matches nothing.
        equal = row[i] >= 0 && row[i] < cls.level_count &&
                compare_trimmed(cls.level_texts[row[i]], cls.format_width, texts[i], text_length(texts[i])) == 0;
      }
      if (equal) return r;
    }
    return -1;
  }
  const ConstructedEffectSpec* ce = constructed_member(effect, member);
  if (!ce) return -1;
  if (ce->type == CONSTRUCTED_MULTIMEMBER) {
    if (n < 1 || !ce->labels) return -1;
    for (std::int32_t j = 0; j < ce->column_count; ++j)
      if (ce->labels[j] && compare_trimmed(ce->labels[j], ce->label_lengths[j], texts[0], text_length(texts[0])) == 0)
        return j;
    return -1;
  }
  if (ce->type == CONSTRUCTED_COLLECTION) {
    if (n < ce->class_member_count) return -1;
    std::int32_t named = -1;
    for (std::int32_t i = 0; i < ce->class_member_count; ++i) {
      // A blank or null text means that its class member is not the one being named.
      if (get_trimmed_length(texts[i], text_length(texts[i])) == 0) continue;
      if (named >= 0) return -1;  // more than one member named
      named = i;
    }
    if (named < 0) return -1;
    const ClassVarSpec& cls = spec->class_vars[ce->class_members[named]];
    // A text that matches no level arrives as L = -1, which collection_position passes on as -1. A
    // level dropped by the full-rank coding ends the same way even though its text was found.
    return collection_position(spec, ce, named, level_named(cls, texts[named]));
  }
  return -1;
}

std::int32_t compare_trimmed(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b) {
  auto cut = [](const char*& text, std::int32_t& length) {
    // The null test has to precede the loops, which read text[0] whenever length is positive. The
    // pointers and lengths are this function's own copies, so the caller's are not moved.
    if (!text) length = 0;
    while (length > 0 && text[0] == ' ') {
      ++text;
      --length;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
  };
  cut(a, length_a);
  cut(b, length_b);
  return compare_padded(a, length_a, b, length_b);
}

void build_effect_member_lists(ModelState* model) {
  ModelSpec* spec = model->spec;
  HostAllocator* a = model->host_context->allocator;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    // A list equal to class_members is borrowed and must not be freed here. The pointer comparison
    // is the only mark of ownership, so class_members must not be replaced between calls while
    // involved_classes still points to the old array.
    if (effect.involved_classes && effect.involved_classes != effect.class_members)
      a->free(a, effect.involved_classes, -1, 4);
    effect.involved_classes = nullptr;
    // The class variables the constructed members add, each once.
    std::int32_t added = 0, room = 0;
    // room counts repeated variables too, so it is an upper bound. For constructed members over
    // {2, 5} and {5, 7} and own class members {7}, room is 4, the allocation holds 5 entries, and
    // the finished list is {2, 5, 7}.
    for (std::int32_t k = 0; k < effect.constructed_member_count; ++k)
      room += spec->constructed[effect.constructed_members[k]].class_member_count;
    std::int32_t* list = nullptr;
    if (room > 0) {
      list = static_cast<std::int32_t*>(
          a->allocate(a, 4 * static_cast<std::uint64_t>(room + effect.class_member_count), ALLOC_MODEL_CLEAR, 0));
      for (std::int32_t k = 0; k < effect.constructed_member_count; ++k) {
        const ConstructedEffectSpec& ce = spec->constructed[effect.constructed_members[k]];
        for (std::int32_t j = 0; j < ce.class_member_count; ++j) {
          const std::int32_t var = ce.class_members[j];
          if (!listed(list, added, var) && !listed(effect.class_members, effect.class_member_count, var))
            list[added++] = var;
        }
      }
    }
    // Either no constructed member has class variables, or all of them are already in
    // class_members. The effect then shares its own array, and the unused block goes back.
    if (added == 0) {
      if (list) a->free(a, list, -1, 4);
      effect.involved_classes = effect.class_members;
      effect.involved_class_count = effect.class_member_count;
      continue;
    }
    // The own class members fit because the allocation reserved class_member_count entries beyond
    // room.
    for (std::int32_t i = 0; i < effect.class_member_count; ++i) list[added + i] = effect.class_members[i];
    effect.involved_classes = list;
    effect.involved_class_count = added + effect.class_member_count;
  }
}

}  // namespace zav
