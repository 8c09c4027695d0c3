// Member lookups of an effect, offered to fitting procedures: which class
// levels a design column stands for, which columns of a constructed effect
// the current observation reaches, which column a set of level texts names,
// and the list of every class variable an effect involves.
//
// An effect's members are numbered 0 to constructed_member_count - 1 for
// its constructed members, and constructed_member_count stands for its own
// class part. The lookups that take an effect reach the ModelSpec through
// the effect's back pointer model_spec, which the caller sets.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// The number of level texts that identify a level of the member: the class
// part's class member count, 1 for a multimember member, a collection's
// class member count, 0 for any other member.
std::int32_t count_member_columns(const EffectSpec* effect, std::int32_t member);

// count_member_columns summed over every member, the class part included.
std::int32_t count_effect_member_columns(const EffectSpec* effect);

// For the effect's design column (0-based within the effect), from its
// column_table row: for each constructed member with column c in the row, a
// multimember member's levels (member_inverse_map, one per class member j,
// -1 where member j has no level at c), a collection member's levels
// (collection_level_map, one per class member, -1 where c is not that
// member's column); then the row's class-part entries. Returns the number
// of entries written (0 without a column table or for a column outside the
// effect).
std::int32_t get_member_level_indices(const EffectSpec* effect, std::int32_t column, std::int32_t* out);

// For the current observation (the model's level_index): a multimember
// effect's distinct value positions of its members' levels, in member
// order (seen: column_count bytes of work); a collection's value position
// of each class member with a known level (its continuous members first,
// then each member's block of values). Returns the number of positions, or
// -1 for any other type.
std::int32_t find_member_positions(const ModelState* model, const ConstructedEffectSpec* ce, std::int32_t* positions,
                                   std::uint8_t* seen);

// The column named by the level texts (NUL-terminated, n of them), compared
// without leading and trailing blanks: for the class part the first row of
// combinations whose level texts equal texts[0..class_member_count-1]; for
// a multimember member the column whose label equals texts[0]; for a
// collection member the value position of the one level named by the only
// nonempty text among texts[0..class_member_count-1]. -1 when nothing
// matches (or n is too small).
std::int32_t find_level_by_text(const EffectSpec* effect, std::int32_t member, const char* const* texts,
                                std::int32_t n);

// compare_padded after cutting leading and trailing blanks from both texts.
std::int32_t compare_trimmed(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b);

// Per effect, involved_classes and involved_class_count: every distinct
// class variable of its constructed members that is not one of its own
// class_members, then its class_members. An effect whose constructed
// members add none takes its class_members list itself. Lists of an
// earlier call are released first (from the model's allocator).
void build_effect_member_lists(ModelState* model);

}  // namespace zav
