// The threaded form of the level-combination pass: the levelize pool's
// workers, started again, each collect the combinations of a block of rows
// (one int32 level index per class variable, mapped from raw values through
// worker 0's raw-value trees of the levelization) into trees of their own,
// which the calling thread merges into the pass's trees.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"
#include "modelling/levels/levelize_pool.h"

namespace zav {

// 1 when the threaded form is ready; 0: the calling thread does the pass.
std::int32_t start_combination_workers(ModelState* model);
// Stops and releases the workers (reporting their failures after a pass
// that ran), worker 0's kept raw-value trees and the pool's memory.
void stop_combination_workers(ModelState* model);

std::int32_t run_combination_worker(void* worker);
// 0, or 1 when a node block could not be had.
std::int32_t insert_combination_block(LevelizeWorker* worker);

// One step of the threaded pass on the calling thread: 1 when the data are
// exhausted, else 0; an observation the calling thread's pass would use adds
// its level indices to the block (every observation under
// SPEC_PARTIAL_MISSING_OK, -1 for a value of no level).
std::int32_t zlev_prepare_obs_pooled(ModelState* model, double* responses, double* weight, double* frequency,
                                     LevelizeBuffer* block);

// The threaded pass: the combinations of every effect with class members
// inserted into roots (by effect) with their counts raised; after a worker
// failure nothing is inserted (the failure is reported). The workers are
// stopped either way.
void run_threaded_combination_pass(ModelState* model, void** roots, HostAllocator* pass_pool, double* responses,
                                   double* weight, double* frequency);

}  // namespace zav
