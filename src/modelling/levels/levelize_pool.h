// The levelize worker pool: worker threads of the host kernel that levelize
// blocks of observations (and, started again, collect level combinations),
// kept on the ModelState between zlev calls. When the caller sets
// keep_threads, the threads themselves stay between passes: idle, waiting
// for the next pass's blocks, until the release of the model's pool lets
// them go (or one of them fails, which ends them all).
//
// The calling thread and a worker meet only through the worker's four
// events and its block: a block belongs to the worker while its work_ready
// event is set and to the calling thread while it is clear; the worker
// clears work_ready only when it is done with the block. The host's events
// order memory (a set or reset releases what its thread wrote before, a test
// or wait that sees it acquires it), so the library needs no lock and no
// atomic of its own. Each worker owns its trees, node pools and format
// instance. A worker's thread is started (or a kept one pointed at its next
// pass) only after everything the worker uses has been made.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "modelling/levels/format_pool.h"
#include "modelling/levels/levelize_context.h"
#include "zav/host_kernel.h"

namespace zav {

struct LevelizePool;
struct LevelizeWorker;

// A block row: the observation counter (8 bytes), the frequency (a
// double) when the model has one, then each class variable's raw value.
inline constexpr std::int32_t LEVELIZE_ROW_COUNTER_OFFSET = 0;
inline constexpr std::int32_t LEVELIZE_ROW_FREQUENCY_OFFSET = 8;

// One block of rows handed to a worker.
struct LevelizeBuffer {
  std::int32_t row_count;
  std::int32_t capacity;           // rows
  std::int32_t handovers;
  std::int32_t worker_index;
  std::int32_t row_bytes;
  std::int32_t reserved_20;
  std::int32_t* level_node_sizes;  // the pool's arrays
  std::int32_t* raw_node_sizes;
  std::int32_t* row_offsets;
  std::int32_t* row_lengths;
  std::uint8_t* data;
  std::uint8_t* write;             // where the next row goes
  std::uint8_t* filter_flags;      // class_count bytes per row, or null
  ModelSpec* spec;
  ZlevContext* context;
};

// Nodes carved from blocks of a per-variable (or per-effect) node pool.
struct NodeCarver {
  std::uint8_t* next;
  std::int32_t left;       // nodes left in the current block
  std::int32_t node_size;
  std::int32_t per_block;  // 50 level or combination nodes, 25 raw-value nodes
  std::int32_t used;
};

using BlockRoutine = std::int32_t (*)(LevelizeWorker* worker);

struct LevelizeWorker {
  LevelizeBuffer* block;
  FormatInstance* format;
  HostEvent* work_ready;
  HostEvent* error;
  HostEvent* done;
  HostEvent* quit;
  HostThread* thread;              // as create_thread made it
  AvlTree** level_trees;           // per class variable (per effect in the combination pass)
  AvlTree** raw_trees;             // per class variable
  KernelPool** level_pools;
  KernelPool** raw_pools;
  NodeCarver* level_nodes;
  NodeCarver* raw_nodes;
  std::jmp_buf* jump_context;      // fault recovery
  volatile std::int32_t error_code;  // written by the fault handler
  std::int32_t index;
  void* registration;              // of the fault handler
  char* text_buffer;               // max_raw_length bytes (character keys)
  std::int32_t* scratch_row;       // level indices (combination pass)
  LevelizePool* pool;
  // The block routine of a kept thread's next blocks (levelize_block or
  // insert_combination_block), set by the calling thread while the worker
  // is idle; null: the routine its thread was started with.
  BlockRoutine block_routine;
};

struct LevelizePool {
  std::uint64_t obs_counter;       // observations read in the current pass
  std::uint8_t running;
  std::uint8_t keep_raw_trees;
  std::uint8_t ready;
  std::uint8_t combinations_ready;
  std::uint8_t threads_started;
  std::uint8_t raw_trees_kept;
  std::uint8_t keep_threads;       // set by the caller
  std::uint8_t reserved_15;
  std::int32_t row_bytes;
  std::int32_t error;              // 0; 1 set-up failed; 55, 56, 43-54 a worker failed
  std::int32_t class_count;        // class variables (effects with class members in the combination pass)
  std::int32_t worker_count;
  std::int32_t max_raw_length;
  std::int32_t library_owned;
  std::int32_t rows_per_block;
  std::int32_t reserved_44;
  std::int32_t* row_offsets;
  std::int32_t* row_lengths;
  std::int32_t* level_node_sizes;
  std::int32_t* raw_node_sizes;
  std::int32_t* filter_flags;
  KernelPool* memory;              // "Levelize pool"
  HostThread** threads;
  AvlExtension* tree_extension;
  AssociativeTableExtension* table_extension;
  LevelizeBuffer* buffers;
  LevelizeWorker* workers;
  FormatPool* format_pool;
  // The combination pass: its model, the effects with class members and
  // the raw values of the "zubywf" request.
  ModelState* model;
  std::int32_t* combination_effects;
  double* raw_numbers;
  LevelRawValue* raw_texts;
  // With keep_threads: `memory` holds only what lives as long as the
  // threads (the thread, worker and block records); what one levelization
  // sets up comes from pass_memory (released when the next levelization
  // sets the pool up again), what one combination pass sets up from
  // combination_memory (released when the pass stops). Both are null
  // otherwise, and everything comes from `memory`.
  KernelPool* pass_memory;
  KernelPool* combination_memory;
  std::int32_t raw_tree_count;     // class variables of the levelization (worker raw-value trees)
};

// Worker statuses of the error event.
inline constexpr std::int32_t WORKER_STATUS_NO_MEMORY = static_cast<std::int32_t>(0x803FC002u);
inline constexpr std::int32_t WORKER_STATUS_FAILED = static_cast<std::int32_t>(0x803FC009u);

// Pool errors: a worker failed, a worker ran out of memory.
inline constexpr std::int32_t POOL_WORKER_FAILED = 55;
inline constexpr std::int32_t POOL_WORKER_NO_MEMORY = 56;

// 1 when threaded levelization is ready; 0: the pass runs on the calling
// thread (model.threaded is then 0). A pool whose threads are kept
// (keep_threads) hands its levelization to those threads.
std::int32_t open_levelize_pool(ModelState* model, ZlevContext* context);
// Stops the workers, reports their failures ((174, 66) and (174, error),
// return_code at least 1012) and frees what the next step does not need.
// With keep_threads and release_all 0 the workers stay, idle, for the next
// pass.
void close_levelize_pool(LevelizePool* pool, ModelSpec* spec, std::int32_t release_all);
// Whether the pool's worker threads are kept and alive, idle between passes.
bool pool_threads_kept(const LevelizePool* pool);
// Stops every thread of the pool and releases all it holds (kept threads,
// worker 0's raw-value trees, both extensions, its memory); the record
// stays, emptied.
void release_levelize_pool(LevelizePool* pool, ModelSpec* spec);

// Step 1 of closing, shared with the combination workers: stops every
// worker thread and, after a pass that ran, reports the failures.
void stop_pool_workers(LevelizePool* pool, ModelSpec* spec);

// The hand-over protocol on the calling thread: fills the current block row
// by row with fill (1 at the end of the data), hands full blocks to idle
// workers and waits until every worker is idle. false when a worker failed
// (pool.error is then 55 or 56).
using FillRow = std::int32_t (*)(void* argument, LevelizeBuffer* block);
bool hand_over_blocks(LevelizePool* pool, FillRow fill, void* argument);
// Resets every block, the observation counter and error, and marks the pool
// running.
void reset_pool_blocks(LevelizePool* pool);

// Thread start routines and the fault handler of every worker.
std::int32_t run_levelize_worker(void* worker);
std::int32_t run_pool_worker(LevelizeWorker* worker, BlockRoutine routine);
std::int32_t handle_levelize_worker_fault(HostThread* thread, void* worker, std::int32_t code);

// Waits through the thread record: a null thread (or the kernel itself)
// takes the current thread, else the kernel's default thread; 0x803FC009
// without either.
std::int32_t wait_thread_any(HostThread* thread, std::int32_t count, HostEvent* const* events, std::int32_t* index,
                             std::int32_t alertable, std::int32_t timeout);

// Re-arms the current thread's stack guard after a stack overflow.
void reset_stack_guard();
void* get_stack_pointer();
void run_post_reset_hook();

// Zero-filled memory of the pool (at least 8 bytes), or null.
void* levelize_alloc(LevelizePool* pool, std::int64_t size);
template <class T>
T* levelize_array(LevelizePool* pool, std::int64_t count) {
  return static_cast<T*>(levelize_alloc(pool, static_cast<std::int64_t>(sizeof(T)) * count));
}

// The attributes of a worker's node pools.
inline constexpr std::uint32_t LEVELIZE_NODE_POOL_ATTRIBUTES = 0x10000001;

// Creates the worker's four events and starts its thread on `routine`
// (kept in the pool's thread slot `w`); false when any of them cannot be
// made.
bool start_worker_thread(LevelizePool* pool, LevelizeWorker& worker, std::int32_t w, std::int32_t (*routine)(void*));

// The last step of setting a pass's workers up: each worker's thread starts
// on `thread_routine` (kept threads, idle, are pointed at `block_routine`)
// only when `equipped` holds for it, so that a worker never meets a
// half-made record. A worker touches its record only after its work_ready
// event is set (the first block is handed over after the pool is ready),
// and that event orders all of the set-up before the worker's reads.
// false when a thread cannot be started.
using WorkerCheck = bool (*)(const LevelizePool* pool, const LevelizeWorker& worker);
bool start_pool_workers(LevelizePool* pool, bool reuse, BlockRoutine block_routine,
                        std::int32_t (*thread_routine)(void*), WorkerCheck equipped);

// A node of the carver (zero-filled), or null when no block can be had.
std::uint8_t* take_node(KernelPool* pool, NodeCarver* carver);
// Gives the node last taken back to the carver, zero-filled again.
void put_back_node(NodeCarver* carver);
// Carves the first block of nodes ahead of the workers; false when it
// cannot be had.
bool take_first_block(KernelPool* pool, NodeCarver* carver);

// Rounded up to a multiple of 8.
inline std::int32_t round_up8(std::int32_t n) { return (n + 7) / 8 * 8; }

}  // namespace zav
