// Naming records of the design columns (ModelSpec.name_mode 0): one
// ClassVarInfo per constructed effect and per CLASS variable with its level
// nodes, one EffectInfo per design column. Names and labels are composed
// under the host's VALIDVARNAME option and copied into the ModelSpec's
// column_names and column_labels. Texts are blank-padded fields.
#pragma once

#include <cstdint>
#include <vector>

#include "modelling/design/model_state.h"

namespace zav {

// The widths of the records' two kinds of text field: a name and a label.
inline constexpr std::int32_t kNameWidth = 32;
inline constexpr std::int32_t kLabelWidth = 256;

struct ClassVarInfo;

struct ClassLevelInfo {
  ClassLevelInfo* next;
  char class_text[kNameWidth];   // `class`: the level's formatted value
  char label[kLabelWidth];
  char name_part[kNameWidth];
  char label_part[kLabelWidth];
  ClassVarInfo* owner;
  char column_name[kNameWidth];
  double freq;
  std::uint8_t addflag;
};

struct ClassVarInfo {
  char name[kNameWidth];
  char reflev[kNameWidth];
  char work[kLabelWidth];
  char label[kLabelWidth];
  std::int32_t nfl;
  std::int32_t nflen;
  std::int32_t cprefix;
  std::int32_t lprefix;
  std::int32_t name_limit;
  std::int32_t sepnv_length;
  const char* sepnv;
  ClassLevelInfo* levels;
  char spare[kNameWidth];
  char order;
  std::int32_t varnum, nclasses, classnum, index;
  std::uint8_t numeric;
  std::uint8_t reflevfound, firstinfun, orthcoding;
};

struct QuantitativeBlock {
  char name[kNameWidth];
  char label[kLabelWidth];
};

struct EffectInfo {
  char name[kNameWidth];
  char label[kLabelWidth];
  ClassLevelInfo** levels;        // nways: constructed, crossed, nested members
  QuantitativeBlock** quantitative;
  std::int32_t nways;
  std::int32_t quantitative_count;
  std::int32_t named_count;       // constructed plus crossed members
  std::int32_t sepint_length;
  const char* sepint;             // null: " * "
  std::uint8_t quantitative_first;
  std::int32_t function_number, effect_number;
};

// Builds the records and fills column_names and column_labels. When the
// records' pool cannot be made or an allocation fails, the pool is
// destroyed and the step ends with RC_OUT_OF_MEMORY (no message).
void fill_design_column_records(ModelState* model);

// count records in the pool: blank texts, cprefix = lprefix = -1.
ClassVarInfo* alloc_class_var_infos(std::int32_t count, HostAllocator* pool);
void build_class_level_names(ClassVarInfo* records, std::int32_t count);
void build_effect_names(EffectInfo* records, std::int32_t count);

// text := text without trailing blanks + separator + other without trailing
// blanks, cut at width; the separator only when both are nonempty.
void append_with_separator(char* text, const char* other, std::int32_t width, std::int32_t other_width,
                           const char* separator, std::int32_t separator_length);

// The generated-name limit under VALIDVARNAME (8 under V6, else 32), and
// whether names keep their characters as they are (ANY).
std::int32_t validvarname_limit();
bool validvarname_is_any();

// For count records: a limit outside 1 to 32 is replaced by the
// VALIDVARNAME limit; a name longer than the limit is cut (blank-filled) to
// it; a suffix (null: none) is copied over the name's last characters when
// at_end is set, else after the name, or over its end when it would pass
// the limit.
void truncate_names_with_suffix(EffectInfo* names, std::int32_t count, std::int32_t limit, const char* suffix,
                                std::int32_t suffix_length, std::int32_t at_end);

// out (blank-filled to width) receives the non-blank characters of a and
// then of b (null: none), up to width; returns their number.
std::int32_t concat_nonblank(char* out, const char* a, const char* b, std::int32_t width, std::int32_t a_length,
                             std::int32_t b_length);

// out (32 characters) receives source's 32 characters without its leading
// blanks, up to a NUL, blank-filled.
void left_justify_name(const char* source, char* out);

// The one normalisation of a generated name, in place within length. With
// host set, the host's host_make_valid_name (context, name, length).
// Otherwise the library's own number repair, unless VALIDVARNAME is ANY:
// the name is left-justified and ended at its first NUL (blank-filled), and
// when every character of its trimmed text is one of "1234567890.-+E" and
// the first is not 'E', '+' becomes 'P', '-' 'N', '.' 'D' and any other
// character that is not a letter, digit or '_' becomes '_'.
void make_valid_name(void* context, char* name, std::int32_t length, std::int32_t host);

// Developer listings of the records in the log (nothing calls them).
void dump_class_vars(const ClassVarInfo* records, std::int32_t count);
void dump_effects(const EffectInfo* records, std::int32_t count);

}  // namespace zav
