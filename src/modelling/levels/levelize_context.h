// The levelization context and the sequential levelization pass: one read of
// the model's data that collects, for every CLASS variable, its distinct
// formatted values (levels) with their frequency, first appearance and
// smallest raw value, and for every continuous variable its finite range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

struct ZlevContext;

using ContextPassFunction = std::int32_t (*)(ZlevContext* context, ModelSpec* spec);
using ContextFilterFunction = std::int32_t (*)(ZlevContext* context);

// A level node of a context tree: the tree links, then the level's data,
// then its formatted text (the key, format_width bytes) at byte 48.
// The frequency is 64-bit: a level can gather more than 2^31 observations
// once frequencies are counted.
struct LevelNode {
  LevelNode* left;            // 0: after host_tree_prepare, the next node
  LevelNode* right;           // 8
  std::int16_t balance;       // 16
  std::uint8_t reserved_18[6];
  LevelRawValue::Value raw;   // 24: double, or a copy of the raw text
  std::int32_t raw_length;    // 32
  std::int32_t first_appearance;  // 36
  std::int64_t frequency;     // 40
  char text[1];               // 48: format_width bytes
};
inline constexpr std::int32_t LEVEL_KEY_OFFSET = 48;
static_assert(offsetof(LevelNode, raw) == 24);
static_assert(offsetof(LevelNode, raw_length) == 32);
static_assert(offsetof(LevelNode, first_appearance) == 36);
static_assert(offsetof(LevelNode, frequency) == 40);
static_assert(offsetof(LevelNode, text) == LEVEL_KEY_OFFSET);

struct ZlevContext {
  HostAllocator* pool;              // the context's own pool
  std::int32_t key_offset;          // 48
  std::int32_t node_size;           // max_level_width + 55
  std::int32_t* level_counts;       // [class_count]
  void** level_trees;               // [class_count] tree roots
  LevelizePool* levelize_pool;      // null: sequential
  double* cont_min;                 // [cont_count]
  double* cont_max;
  std::int32_t numeric_count;
  std::int32_t character_count;
  std::int32_t* numeric_classes;
  std::int32_t* character_classes;
  std::int32_t* use_flags;          // [class_count]
  double* cont_values;              // [cont_count]
  char** formatted_values;          // [class_count]
  double* numeric_values;           // [numeric_count]
  LevelRawValue* character_values;  // [character_count]
  void* source;                     // the data set, or the model after zlev retargets it
  std::uint8_t formatted_pass;
  ContextPassFunction start_pass;
  ContextPassFunction next_obs;
  ContextPassFunction get_values;
  ContextFilterFunction filter;
  ModelState* model;                // the model link (set by zlev)
};

// Whether a class variable is a variable of the data set: the host numbers a
// data set's variables from 0 (the first variable is number 0), and a
// variable that is not in the data set has a negative number.
inline bool is_dataset_variable(const VariableInfo* v) { return v && v->number >= 0; }

// Makes the context: settles every class variable's format_width (0 -> 16,
// -1 -> the format's width or the variable's length), row offsets, the
// ModelSpec's level_row_width and max_level_width, and binds the default slots
// that read the data set directly.
ZlevContext* zlev_create_context(DatasetHandle* dataset, ModelSpec* spec);
// Destroys the context's pool (and the context with it).
void zlev_destroy_context(ZlevContext* context);

// The pass: every observation once, on the calling thread.
void zlev_run_levelize_pass(DatasetHandle* dataset, ZlevContext* context, ModelSpec* spec);

// Frequency weight of an observation: 1 without a frequency variable, else
// the frequency truncated when it is finite and in 1..2147483647, else 0.
std::int64_t observation_frequency(const ModelSpec* spec, double frequency);

// Missing values of an observation (the raw values read into the context):
// whether class variable cls's value is missing (numeric and character
// indices count the class variables of each type before it), whether a
// missing value leaves the variable out of an accepted observation, and
// whether the observation is rejected.
bool class_value_missing(const ClassVarSpec& cls, const ZlevContext* context, std::int32_t numeric,
                         std::int32_t character);
bool missing_left_out(const ClassVarSpec& cls, const ModelSpec* spec);
bool observation_rejected(const ZlevContext* context, const ModelSpec* spec);

// Moves the text after its leading blanks to the front, blank-fills the
// rest; returns the number of leading blanks.
std::int32_t left_justify_field(char* text, std::int32_t length);

// Slots of a context retargeted to the model (zlev).
std::int32_t zlev_forward_start_pass(ZlevContext* context, ModelSpec* spec);
std::int32_t zlev_forward_next_obs(ZlevContext* context, ModelSpec* spec);
std::int32_t zlev_get_class_values(ZlevContext* context, ModelSpec* spec);
std::int32_t zlev_forward_filter(ZlevContext* context);

}  // namespace zav
