// The data side of threaded levelization: the calling thread copies the raw
// values of each usable observation into the current block, a worker
// levelizes its block into trees of its own (raw value -> formatted text ->
// level), and after the pass the calling thread merges the workers' trees
// into the context's level trees. Worker 0's raw-value trees may be kept,
// each raw value then mapped to its level index, for the level-combination
// pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/levels/levelize_pool.h"

namespace zav {

// A level node of a worker's level tree: the level's data, then its
// formatted text (the key, max_level_width bytes) at byte 56 and, for a
// character variable, the raw text after it.
struct WorkerLevelNode {
  LevelRawValue::Value raw;        // 0: double, or the raw text after the key
  std::int32_t raw_length;         // 8
  std::int32_t reserved_12;
  std::int64_t frequency;          // 16
  std::uint64_t first_appearance;  // 24: observation counter of its first row
  std::uint8_t reserved_32[24];
  char text[1];                    // 56
};
inline constexpr std::int32_t LEVEL_TEXT_OFFSET = 56;
static_assert(offsetof(WorkerLevelNode, frequency) == 16);
static_assert(offsetof(WorkerLevelNode, first_appearance) == 24);
static_assert(offsetof(WorkerLevelNode, text) == LEVEL_TEXT_OFFSET);

// A raw-value node: the level index of its text (after the level lists are
// built), the worker's level node, the key (a double at 16, or the raw text
// blank-filled to the pool's max_raw_length at 32) and the formatted text
// after the key (format_width bytes, left-justified unless the variable
// keeps leading blanks).
struct RawValueNode {
  std::int32_t level_index;        // 0
  std::int32_t reserved_4;
  WorkerLevelNode* level;          // 8
  double number;                   // 16: the key of a numeric variable
};
inline constexpr std::int32_t RAW_NUMBER_KEY_OFFSET = 16;
inline constexpr std::int32_t RAW_NUMBER_TEXT_OFFSET = 24;
inline constexpr std::int32_t RAW_TEXT_KEY_OFFSET = 32;
static_assert(offsetof(RawValueNode, level) == 8);
static_assert(offsetof(RawValueNode, number) == RAW_NUMBER_KEY_OFFSET);

// The formatted text of a raw node.
char* raw_node_text(const LevelizePool* pool, const ClassVarSpec& cls, std::uint8_t* node);

// 1 at the end of the data, else 0 (the observation was copied or skipped).
std::int32_t zlev_copy_obs_to_buffer(DatasetHandle* dataset, ZlevContext* context, ModelSpec* spec,
                                     LevelizeBuffer* block);
// The worker's block routine: 0, or 1 when a node block could not be had.
std::int32_t levelize_block(LevelizeWorker* worker);
// 0, or 1 when a node could not be allocated.
std::int32_t zlev_merge_worker_trees(ZlevContext* context, ModelSpec* spec);

// The threaded pass: true when the levels were collected by the workers;
// false after a failure (the pool is then closed, its worker count 0, the
// context's trees empty) so that the calling thread does the pass.
bool run_threaded_levelize_pass(ZlevContext* context, ModelSpec* spec);

// Stores in every raw node of worker 0's kept raw-value tree of class
// variable i the level index of its text (-1 when it is no level).
void map_raw_values_to_levels(LevelizePool* pool, const ModelSpec* spec, std::int32_t i);

}  // namespace zav
