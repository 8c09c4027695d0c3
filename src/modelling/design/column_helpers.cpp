// Single-column helpers of the design (see column_helpers.h).
#include "modelling/design/column_helpers.h"

#include <cmath>
#include <cstring>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/design_columns.h"

namespace zav {

namespace {

// An int32 map of count entries, all -1; null when empty or refused.
std::int32_t* unset_map(HostAllocator* a, std::int64_t count) {
  if (count <= 0) return nullptr;
  auto* map = static_cast<std::int32_t*>(a->allocate(a, static_cast<std::uint64_t>(4 * count), ALLOC_MODEL_SCRATCH, 0));
  if (map) std::fill(map, map + count, -1);
  return map;
}

}  // namespace

// A row holds the constructed members' entries first, then one level index per class member, hence
// row[m + i]. The outputs are indexed by class variable number, not by position in the effect, and
// slots of variables outside the effect stay untouched.
void get_column_level_texts(const ModelSpec* spec, const EffectSpec* e, const std::int32_t* row, char** texts,
                            double* numbers) {
  const std::int32_t m = e->constructed_member_count;
  for (std::int32_t i = 0; i < e->class_member_count; ++i) {
    const std::int32_t c = e->class_members[i];
    const ClassVarSpec& cls = spec->class_vars[c];
    const std::int32_t v = row[m + i];
    if (const char* stem = numbered_level_stem(cls.param)) {
      host_format_to_buffer(texts[c], 32, stem, v + 1);
    } else if (v < 0 || v >= cls.level_count || !cls.raw_values) {
      continue;  // a column table entry that names no level
    } else if (cls.variable->type == VARIABLE_NUMERIC) {
      numbers[c] = cls.raw_values[v].value.number;
    } else if (cls.raw_values[v].length > 0) {
      // Copies the characters alone, with no terminator or padding; the rest of the buffer keeps
      // what the caller put there.
      std::memcpy(texts[c], cls.raw_values[v].value.text, static_cast<std::size_t>(cls.raw_values[v].length));
    }
  }
}

// Adds up the parts' widths plus one separator each, the first part included: two level texts of
// trimmed lengths 3 and 5 give 4 + 6 = 10.
std::int32_t compute_column_label_length(const ModelSpec* spec, const EffectSpec* e, const std::int32_t* row) {
  const std::int32_t m = e->constructed_member_count;
  std::int32_t length = 0;
  for (std::int32_t k = 0; k < m; ++k) {
    const ConstructedEffectSpec& ce = spec->constructed[e->constructed_members[k]];
    length += ce.max_label_length != 0 ? ce.label_lengths[row[k]] + 1 : 1;
  }
  for (std::int32_t i = 0; i < e->class_member_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[e->class_members[i]];
    // An omitted variable adds no separator either.
    if (cls.omit_from_labels) continue;
    const std::int32_t v = row[m + i];
    if (numbered_level_stem(cls.param)) {
      // The separator and the stem's number: one more than the part's width.
      length += numbered_level_width(cls.param, v + 1.5) + 1;
    } else {
      length += get_trimmed_length(cls.level_texts[v], cls.format_width) + 1;
    }
  }
  return length;
}

// Builds the maps from design column back to class level. Returns 1 at the first map that comes
// back null; maps stored for earlier effects stay in place.
std::int32_t build_member_level_maps(HostAllocator* allocator, ModelSpec* spec) {
  HostAllocator* a = allocator ? allocator : host_root->work_allocator;
  for (std::int32_t k = 0; k < spec->constructed_count; ++k) {
    ConstructedEffectSpec& ce = spec->constructed[k];
    if (ce.type == CONSTRUCTED_MULTIMEMBER) {
      const std::int32_t columns = ce.column_count;
      // One row per class member, one entry per column; -1 marks a column that no level of the
      // member maps to.
      ce.member_inverse_map = unset_map(a, static_cast<std::int64_t>(ce.class_member_count) * columns);
      if (!ce.member_inverse_map) return 1;
      for (std::int32_t mm = 0; mm < ce.class_member_count; ++mm) {
        const ClassVarSpec& cls = spec->class_vars[ce.class_members[mm]];
        for (std::int32_t level = 0; ce.level_maps && ce.level_maps[mm] && level < cls.level_count; ++level) {
          const std::int32_t column = ce.level_maps[mm][level];
          // Inverts the level map: with 3 columns, level 4 of member 1 in column 2 puts 4 at entry
          // 5. When several levels share a column, the highest level stays.
          if (column >= 0 && column < columns) ce.member_inverse_map[mm * columns + column] = level;
        }
      }
    } else if (ce.type == CONSTRUCTED_COLLECTION && ce.column_count != ce.cont_member_count) {
      const std::int32_t width = ce.column_count - ce.cont_member_count;
      ce.collection_level_map = unset_map(a, static_cast<std::int64_t>(ce.class_member_count) * width);
      if (!ce.collection_level_map) return 1;
      const bool full_rank = (spec->flags & SPEC_FULL_RANK) != 0;
      // j runs on across the members, so their columns lie side by side and each column gets a
      // level in one member's row only. Without full rank, members of 3 and 2 levels (width 5)
      // fill entries 0 to 2 with 0, 1, 2 and entries 8 and 9 with 0, 1.
      std::int32_t j = 0;
      for (std::int32_t mm = 0; mm < ce.class_member_count; ++mm) {
        const ClassVarSpec& cls = spec->class_vars[ce.class_members[mm]];
        // Under full rank each member has one column fewer than levels, and its last level gets no
        // entry.
        const std::int32_t levels = cls.level_count - (full_rank ? 1 : 0);
        for (std::int32_t level = 0; level < levels && j < width; ++level, ++j)
          ce.collection_level_map[mm * width + j] = level;
      }
    }
  }
  return 0;
}

}  // namespace zav
