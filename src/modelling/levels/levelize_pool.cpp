// The levelize worker pool (see levelize_pool.h): opening and sizing, the
// worker start routine with its fault recovery, the hand-over protocol and
// the closing with the mapping of worker failures to messages.
//
// Code that runs on a worker thread between its jump point and a fault
// (run_pool_worker and the block routines) keeps no object with a
// destructor on its frames: a fault leaves them by a jump.
#include "modelling/levels/levelize_pool.h"

#include <cstring>
#include <initializer_list>

#include "host/host_services.h"
#include "host/message_id.h"
#include "host/module_entry.h"
#include "modelling/levels/levelize_blocks.h"
#include "modelling/levels/thread_settings.h"
#include "module_messages.h"
#include "zav/verify.h"

namespace zav {

namespace {

constexpr std::int32_t kLevelNodesPerBlock = 50;
constexpr std::int32_t kRawNodesPerBlock = 25;

HostKernel* kernel() { return host_root->kernel; }

bool is_known_level_order(char c) { return c != '\0' && std::strchr("DFIMXYZ", c) != nullptr; }

void destroy_event(HostEvent*& e) {
  if (!e) return;
  e->destroy(e);
  e = nullptr;
}

void reset_if_set(HostEvent* e) {
  if (e && e->test(e, nullptr)) e->reset(e);
}

// Blocks the calling thread until the event is set.
void await_event(HostEvent* e) {
  std::int32_t index = 0;
  HostEvent* const events[1] = {e};
  while (!e->test(e, nullptr)) {
    if (wait_thread_any(nullptr, 1, events, &index, 0, -1) != 0) continue;
  }
}

// Marks the worker's thread as stopping, asks it to quit and waits for its
// end.
void stop_worker_thread(LevelizeWorker& w) {
  if (!w.thread) return;
  w.thread->stopping = 1;
  if (w.quit) w.quit->set(w.quit, 0);
  if (w.done) await_event(w.done);
}

void destroy_worker_thread(LevelizeWorker& w, HostThread** slot) {
  destroy_event(w.work_ready);
  destroy_event(w.error);
  destroy_event(w.done);
  destroy_event(w.quit);
  if (w.thread) w.thread->destroy(w.thread);
  w.thread = nullptr;
  if (slot) *slot = nullptr;
}

void destroy_tree(AvlTree*& t) {
  if (!t) return;
  t->operations->destroy(t);
  t = nullptr;
}

void destroy_node_pool(KernelPool*& p) {
  if (!p) return;
  p->destroy(p);
  p = nullptr;
}

// The refined error of a worker's fault code (code + 1 of the host's fault).
std::int32_t refined_error(std::int32_t code) {
  if (code >= 1 && code <= 9) return 42 + code;
  if (code == 11) return 52;
  if (code == 12) return 53;
  if (code == 13) return 54;
  return POOL_WORKER_FAILED;
}

void raise_return_code(ModelSpec* spec) {
  if (spec->return_code < RC_SYSTEM_ERROR) spec->return_code = RC_SYSTEM_ERROR;
}

// Rows per block for a memory budget of mem bytes and L bytes per row of
// all workers together (64-bit: the budget scaled by 256 passes 2^31).
std::int32_t rows_for_budget(const LevelizePool* p, std::int64_t mem, std::int64_t row_all, std::int64_t observations) {
  if (row_all <= 0) row_all = 1;
  if (!p->library_owned && p->rows_per_block > 0) {
    if (static_cast<std::int64_t>(p->rows_per_block) * row_all <= mem) return p->rows_per_block;
    const std::int64_t r = mem / row_all;
    return static_cast<std::int32_t>(r < 1 ? 1 : (r > 2147483647 ? 2147483647 : r));
  }
  const std::int64_t o = mem / (5 * row_all);
  const std::int64_t w = p->worker_count;
  const std::int64_t share = observations < 1        ? 1000
                             : observations >= 200000 ? observations / (4 * w)
                                                      : observations / (2 * w);
  std::int64_t rows = o < share ? o : share;
  if (rows < 20) rows = 20;
  return static_cast<std::int32_t>(rows > 2147483647 ? 2147483647 : rows);
}

// What an earlier levelization (and its combination passes) set up around
// the threads: worker 0's raw-value trees and the memory of the pass. The
// workers are idle or gone.
void release_pass_state(LevelizePool* p) {
  if (p->raw_trees_kept && p->workers) {
    LevelizeWorker& first = p->workers[0];
    for (std::int32_t i = 0; i < p->raw_tree_count; ++i) {
      if (first.raw_trees) destroy_tree(first.raw_trees[i]);
      if (first.raw_pools) destroy_node_pool(first.raw_pools[i]);
    }
  }
  p->raw_trees_kept = 0;
  if (!p->pass_memory && !p->combination_memory) return;
  // The per-pass records of kept threads: their memory goes whole.
  for (KernelPool** m : {&p->combination_memory, &p->pass_memory}) destroy_node_pool(*m);
  for (std::int32_t w = 0; p->workers && w < p->worker_count; ++w) {
    LevelizeWorker& worker = p->workers[w];
    worker.level_trees = worker.raw_trees = nullptr;
    worker.level_pools = worker.raw_pools = nullptr;
    worker.level_nodes = worker.raw_nodes = nullptr;
    worker.jump_context = nullptr;
    worker.text_buffer = nullptr;
    worker.scratch_row = nullptr;
    worker.format = nullptr;
    LevelizeBuffer& b = p->buffers[w];
    b.data = b.write = b.filter_flags = nullptr;
  }
  p->row_offsets = p->row_lengths = p->level_node_sizes = p->raw_node_sizes = p->filter_flags = nullptr;
  p->combination_effects = nullptr;
  p->raw_numbers = nullptr;
  p->raw_texts = nullptr;
}

// Gives up threading: model.threaded 0, and a pool's worker count 0 with
// error 1 (kept threads are stopped first).
std::int32_t give_up(ModelState* model) {
  model->threaded = 0;
  if (LevelizePool* p = model->levelize_pool) {
    if (pool_threads_kept(p)) release_levelize_pool(p, model->spec);
    p->worker_count = 0;
    p->error = 1;
  }
  return 0;
}

}  // namespace

void* levelize_alloc(LevelizePool* p, std::int64_t size) {
  if (size <= 0) size = 8;
  KernelPool* m = p->combination_memory ? p->combination_memory : p->pass_memory ? p->pass_memory : p->memory;
  return m->allocate(m, static_cast<std::uint64_t>(size), ALLOC_POOL_ZERO);
}

bool pool_threads_kept(const LevelizePool* p) {
  return p && p->keep_threads && p->threads_started && p->memory && p->workers && p->threads;
}

bool start_worker_thread(LevelizePool* p, LevelizeWorker& worker, std::int32_t w, std::int32_t (*routine)(void*)) {
  HostKernel* k = kernel();
  worker.block_routine = nullptr;
  std::uint8_t event_attributes = 0;
  for (HostEvent** e : {&worker.work_ready, &worker.error, &worker.done, &worker.quit}) {
    *e = k->create_event(k, &event_attributes, 0, 0);
    if (!*e) return false;
  }
  ThreadStart start{routine, &worker, THREAD_START_FLAGS, 0, worker.done};
  worker.thread = k->create_thread(k, &start, nullptr, 0);
  p->threads[w] = worker.thread;
  if (!worker.thread) return false;
  p->threads_started = 1;
  return true;
}

bool start_pool_workers(LevelizePool* p, bool reuse, BlockRoutine block_routine, std::int32_t (*thread_routine)(void*),
                        [[maybe_unused]] WorkerCheck equipped) {
  for (std::int32_t w = 0; w < p->worker_count; ++w) {
    LevelizeWorker& worker = p->workers[w];
    ZAV_ASSERT(equipped(p, worker));
    if (reuse) {
      ZAV_ASSERT(worker.thread && !worker.work_ready->test(worker.work_ready, nullptr));
      worker.block_routine = block_routine;
    } else if (!start_worker_thread(p, worker, w, thread_routine)) {
      return false;
    }
  }
  return true;
}

void put_back_node(NodeCarver* c) {
  c->next -= c->node_size;
  ++c->left;
  --c->used;
  std::memset(c->next, 0, static_cast<std::size_t>(c->node_size));
}

bool take_first_block(KernelPool* pool, NodeCarver* c) {
  if (!take_node(pool, c)) return false;
  put_back_node(c);
  return true;
}

std::uint8_t* take_node(KernelPool* pool, NodeCarver* c) {
  if (c->left == 0) {
    const auto bytes = static_cast<std::uint64_t>(c->node_size) * static_cast<std::uint64_t>(c->per_block);
    c->next = static_cast<std::uint8_t*>(pool->allocate(pool, bytes, ALLOC_POOL_ZERO));
    if (!c->next) return nullptr;
    c->left = c->per_block;
  }
  std::uint8_t* node = c->next;
  c->next += c->node_size;
  --c->left;
  ++c->used;
  return node;
}

std::int32_t wait_thread_any(HostThread* thread, std::int32_t count, HostEvent* const* events, std::int32_t* index,
                             std::int32_t alertable, std::int32_t timeout) {
  HostKernel* k = kernel();
  if (!thread || reinterpret_cast<void*>(thread) == reinterpret_cast<void*>(k)) {
    thread = k && k->current_thread ? k->current_thread(k) : nullptr;
    if (!thread && k) thread = k->default_thread;
  }
  if (!thread) {
    if (index) *index = count;
    return WORKER_STATUS_FAILED;
  }
  return thread->wait_any(thread, count, events, index, alertable, timeout);
}

[[gnu::noinline]] void* get_stack_pointer() { return __builtin_frame_address(0); }

void run_post_reset_hook() {
  HostKernel* k = kernel();
  if (k && k->os_services && k->os_services->post_reset_hook) k->os_services->post_reset_hook();
}

void reset_stack_guard() {
  HostKernel* k = kernel();
  if (!k || !k->current_thread) return;
  HostThread* t = k->current_thread(k);
  if (!t || (!t->stack_overflow && t->state == THREAD_RUNNING)) return;
  OsServices* os = k->os_services;
  if (os && k->system_info) {
    MemoryRegion region{};
    if (os->query_region(get_stack_pointer(), &region, sizeof region) != 0) {
      const std::int64_t page = k->system_info->page_size;
      char* guard = static_cast<char*>(region.base) - page;
      std::uint32_t old = 0;
      if (os->protect(guard, static_cast<std::uint64_t>(page), PROTECT_READWRITE_GUARD, &old) != 0) {
        char* low = static_cast<char*>(region.allocation_base);
        if (guard > low) os->decommit(low, static_cast<std::uint64_t>(guard - low), DECOMMIT_PAGES);
      }
    }
  }
  t->stack_overflow = 0;
  run_post_reset_hook();
}

std::int32_t handle_levelize_worker_fault(HostThread* thread, void* argument, std::int32_t code) {
  auto* w = static_cast<LevelizeWorker*>(argument);
  w->error_code = code + 1;
  thread->resume_at(thread, w->jump_context);
  return 2;
}

std::int32_t run_pool_worker(LevelizeWorker* w, BlockRoutine routine) {
  HostKernel* k = kernel();
  HostThread* t = k->current_thread ? k->current_thread(k) : nullptr;
  if (t && !w->registration) w->registration = t->register_fault_handler(t, &handle_levelize_worker_fault, w, 0);
  for (;;) {
    HostEvent* const events[2] = {w->work_ready, w->quit};
    std::int32_t index = 0;
    if (wait_thread_any(t, 2, events, &index, 0, -1) != 0 || index >= 2) {
      w->error->set(w->error, WORKER_STATUS_FAILED);
      break;
    }
    if (w->quit->test(w->quit, nullptr)) break;
    // work_ready is set: the block is this worker's, handed over with rows.
    ZAV_ASSERT(w->work_ready->test(w->work_ready, nullptr));
    ZAV_ASSERT(w->block == &w->pool->buffers[w->index] && w->block->row_count > 0 &&
           w->block->row_count <= w->block->capacity);
    if (setjmp(*w->jump_context) != 0) {
      // Here through a fault: the handler recorded its code.
      reset_stack_guard();
      w->error->set(w->error, WORKER_STATUS_FAILED);
      break;
    }
    w->error_code = 0;
    // A kept thread runs the block routine of the pass it serves now.
    const BlockRoutine block_routine = w->block_routine ? w->block_routine : routine;
    if (block_routine(w) != 0) {
      w->error->set(w->error, WORKER_STATUS_NO_MEMORY);
      break;
    }
    w->block->row_count = 0;
    // From here on the block is the calling thread's again.
    w->work_ready->reset(w->work_ready);
  }
  if (t && w->registration) t->unregister_fault_handler(t, w->registration);
  w->registration = nullptr;
  reset_if_set(w->quit);
  reset_if_set(w->work_ready);
  return 0;
}

std::int32_t run_levelize_worker(void* worker) {
  return run_pool_worker(static_cast<LevelizeWorker*>(worker), &levelize_block);
}

void reset_pool_blocks(LevelizePool* p) {
  for (std::int32_t k = 0; k < p->worker_count; ++k) {
    LevelizeBuffer& b = p->buffers[k];
    b.row_count = 0;
    b.write = b.data;
    b.handovers = 0;
  }
  p->obs_counter = 0;
  p->error = 0;
  p->running = 1;
}

namespace {

// Whether the worker holds its block (its work_ready event is set). The
// calling thread fills and resets a block only while this is false.
bool holds_block(LevelizeWorker& w) { return w.work_ready->test(w.work_ready, nullptr) != 0; }

}  // namespace

// The calling thread polls: a worker gives its block back by clearing its
// own work_ready event, and the host's events can be waited on only to be
// set, so there is no event to wait on for "a worker is idle". Each scan
// tests every worker's error and work_ready events without blocking; a
// worker that failed has set its error event and ended.
bool hand_over_blocks(LevelizePool* p, FillRow fill, void* argument) {
  std::int32_t current = 0;
  HostEvent* failed = nullptr;
  for (;;) {
    LevelizeBuffer& b = p->buffers[current];
    LevelizeWorker& owner = p->workers[current];
    // The block being filled is the calling thread's, and empty at first.
    ZAV_ASSERT(owner.block == &b && !holds_block(owner));
    ZAV_ASSERT(b.row_count == 0 && b.write == b.data);
    bool end = false;
    while (b.row_count < b.capacity) {
      if (fill(argument, &b) != 0) {
        end = true;
        break;
      }
    }
    ZAV_ASSERT(b.row_count <= b.capacity);
    if (b.row_count > 0) {
      // From here on the block is the worker's until it clears work_ready.
      ++b.handovers;
      owner.work_ready->set(owner.work_ready, 0);
    }
    if (end) break;
    // The first idle worker takes the next block.
    std::int32_t idle = -1;
    while (idle < 0 && !failed) {
      for (std::int32_t k = 0; k < p->worker_count && idle < 0; ++k) {
        LevelizeWorker& w = p->workers[k];
        if (w.error->test(w.error, nullptr)) {
          failed = w.error;
          break;
        }
        if (!holds_block(w)) idle = k;
      }
    }
    if (failed) break;
    current = idle;
    LevelizeBuffer& next = p->buffers[current];
    // A worker empties its block before it gives it back; one that failed
    // has set its error event before it let go of its block.
    ZAV_ASSERT(next.row_count == 0 || p->workers[current].error->test(p->workers[current].error, nullptr));
    next.row_count = 0;
    next.write = next.data;
  }
  // Every worker idle.
  for (std::int32_t k = 0; !failed && k < p->worker_count;) {
    LevelizeWorker& w = p->workers[k];
    if (w.error->test(w.error, nullptr)) {
      failed = w.error;
    } else if (holds_block(w)) {
      k = 0;
    } else {
      ++k;
    }
  }
  if (!failed) return true;
  std::int32_t status = 0;
  failed->test(failed, &status);
  p->error = status == WORKER_STATUS_NO_MEMORY ? POOL_WORKER_NO_MEMORY : POOL_WORKER_FAILED;
  return false;
}

namespace {

// Opening, step 1: the pool record on the model (made when there is none)
// cleared for this levelization and linked to the context. Threads kept
// from an earlier pass take this one (*reuse); what that pass set up
// around them goes now. Without kept threads, what an earlier levelization
// left (worker 0's raw-value trees and the pool's memory and extensions,
// when no combination pass took them: a full-rank model, or a zlev that
// stopped after its levelization) goes before the pool is made again.
LevelizePool* prepare_pool_record(ModelState* model, ZlevContext* context, bool* reuse) {
  LevelizePool* p = model->levelize_pool;
  if (!p) {
    HostAllocator* work = host_root->work_allocator;
    p = static_cast<LevelizePool*>(work->allocate(work, sizeof(LevelizePool), ALLOC_PROCEDURE, 0));
    if (!p) return nullptr;
    p->library_owned = 1;
    model->levelize_pool = p;
  }
  *reuse = pool_threads_kept(p);
  if (*reuse) {
    release_pass_state(p);
  } else if (p->memory || p->raw_trees_kept || p->tree_extension || p->table_extension) {
    release_levelize_pool(p, model->spec);
  }
  p->error = 0;
  p->keep_raw_trees = 0;
  p->ready = 0;
  if (!*reuse) p->threads_started = 0;
  p->combinations_ready = 0;
  p->running = 0;
  p->model = model;
  p->combination_effects = nullptr;
  context->levelize_pool = p;
  return p;
}

// Step 2: the worker count. A caller's record with a positive count keeps
// it; otherwise twice the CPU count, when threading is on. Kept threads of
// another count go (*reuse becomes false). false: threading is off.
bool choose_worker_count(LevelizePool* p, ModelSpec* spec, bool* reuse) {
  if (!p->library_owned && p->worker_count > 0) return true;
  std::uint8_t threads = 0;
  std::int32_t cpus = 0;
  read_thread_options(&threads, &cpus);
  const std::int64_t workers = 2 * static_cast<std::int64_t>(cpus);
  if (!threads || workers <= 0 || workers > 2147483647) return false;
  if (*reuse && workers != p->worker_count) {
    // Kept threads of another count: they go, and new ones are made.
    release_levelize_pool(p, spec);
    *reuse = false;
  }
  p->worker_count = static_cast<std::int32_t>(workers);
  return true;
}

// Step 3: the pool's own memory "Levelize pool" (kept threads keep theirs);
// false when the host cannot make it.
bool create_pool_memory(LevelizePool* p, bool reuse) {
  if (reuse) return true;
  HostKernel* k = kernel();
  std::uint32_t attributes = 0;
  p->memory = k->create_named_pool(k, &attributes, 0, "Levelize pool");
  return p->memory != nullptr;
}

// Step 4: the thread, worker and block records (kept threads keep theirs),
// the memory of this levelization when threads are kept, and the
// per-variable arrays of the row layout and node sizes.
bool allocate_pool_records(LevelizePool* p, bool reuse, std::int32_t classes) {
  HostKernel* k = kernel();
  std::uint32_t attributes = 0;
  const std::int32_t n = p->worker_count;
  if (!reuse) {
    p->threads = levelize_array<HostThread*>(p, n);
    p->workers = levelize_array<LevelizeWorker>(p, n);
    p->buffers = levelize_array<LevelizeBuffer>(p, n);
  }
  // Kept threads outlive what one levelization sets up around them.
  if (p->keep_threads) p->pass_memory = k->create_named_pool(k, &attributes, 0, nullptr);
  p->class_count = classes;
  p->raw_tree_count = classes;
  p->row_offsets = levelize_array<std::int32_t>(p, classes);
  p->row_lengths = levelize_array<std::int32_t>(p, classes);
  p->level_node_sizes = levelize_array<std::int32_t>(p, classes);
  p->raw_node_sizes = levelize_array<std::int32_t>(p, classes);
  p->filter_flags = levelize_array<std::int32_t>(p, classes);
  return p->threads && p->workers && p->buffers && (p->pass_memory || !p->keep_threads) && p->row_offsets &&
         p->row_lengths && p->level_node_sizes && p->raw_node_sizes && p->filter_flags;
}

// Step 5: each class variable whose ORDER letter is not one the library
// knows takes the default order the ModelSpec gives.
void apply_default_orders(ModelSpec* spec) {
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (!is_known_level_order(cls.order)) cls.order = spec->default_order;
  }
}

// Step 6: each worker's record: its block, its per-variable arrays of
// trees, node pools and carvers, its node pools and its jump context.
bool set_up_worker_records(LevelizePool* p, std::int32_t classes) {
  HostKernel* k = kernel();
  bool ok = true;
  for (std::int32_t w = 0; ok && w < p->worker_count; ++w) {
    LevelizeWorker& worker = p->workers[w];
    worker.pool = p;
    worker.index = w;
    worker.block = &p->buffers[w];
    worker.level_pools = levelize_array<KernelPool*>(p, classes);
    worker.raw_pools = levelize_array<KernelPool*>(p, classes);
    worker.level_trees = levelize_array<AvlTree*>(p, classes);
    worker.raw_trees = levelize_array<AvlTree*>(p, classes);
    worker.level_nodes = levelize_array<NodeCarver>(p, classes);
    worker.raw_nodes = levelize_array<NodeCarver>(p, classes);
    worker.jump_context = static_cast<std::jmp_buf*>(levelize_alloc(p, sizeof(std::jmp_buf)));
    ok = worker.level_pools && worker.raw_pools && worker.level_trees && worker.raw_trees && worker.level_nodes &&
         worker.raw_nodes && worker.jump_context;
    for (std::int32_t i = 0; ok && i < classes; ++i) {
      std::uint32_t node_attributes = LEVELIZE_NODE_POOL_ATTRIBUTES;
      worker.level_pools[i] = k->create_named_pool(k, &node_attributes, 0, nullptr);
      worker.raw_pools[i] = k->create_named_pool(k, &node_attributes, 0, nullptr);
      ok = worker.level_pools[i] && worker.raw_pools[i];
    }
    worker.error_code = 0;
  }
  return ok;
}

// Step 7, the row layout: the observation counter (and the frequency),
// then each class variable's raw value at an offset rounded up to 8.
void lay_out_rows(LevelizePool* p, const ModelSpec* spec) {
  std::int32_t offset = LEVELIZE_ROW_FREQUENCY_OFFSET + (spec->freq_var ? 8 : 0);
  p->max_raw_length = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const VariableInfo* v = spec->class_vars[i].variable;
    const std::int32_t length = v->type == VARIABLE_NUMERIC ? 8 : v->length;
    p->row_offsets[i] = offset;
    p->row_lengths[i] = length;
    offset += round_up8(length);
    if (v->type == VARIABLE_CHARACTER && v->length > p->max_raw_length) p->max_raw_length = v->length;
  }
  p->row_bytes = offset;
}

// Step 8: the tree extension, and for every worker and class variable a
// level tree with its first block of nodes and a raw-value tree; then the
// workers' text buffers (character variables only).
bool create_worker_trees(LevelizePool* p, const ModelSpec* spec) {
  HostKernel* k = kernel();
  static const char16_t tree_name[] = u"vqeavl";
  p->tree_extension = reinterpret_cast<AvlExtension*>(k->load_extension(k, tree_name, 6, 0));
  bool ok = p->tree_extension != nullptr;
  for (std::int32_t i = 0; ok && i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    const bool character = cls.variable->type == VARIABLE_CHARACTER;
    p->level_node_sizes[i] =
        round_up8(spec->max_level_width + LEVEL_TEXT_OFFSET + 8 + (character ? cls.variable->length : 0));
    p->raw_node_sizes[i] = character ? round_up8(cls.format_width + p->max_raw_length + RAW_TEXT_KEY_OFFSET + 8)
                                     : round_up8(cls.format_width + RAW_NUMBER_TEXT_OFFSET + 8);
    const AvlTreeAttributes level{spec->max_level_width, LEVEL_TEXT_OFFSET, AVL_KEY_BYTES, 1};
    const AvlTreeAttributes raw = character ? AvlTreeAttributes{p->max_raw_length, RAW_TEXT_KEY_OFFSET, AVL_KEY_BYTES, 1}
                                            : AvlTreeAttributes{1, RAW_NUMBER_KEY_OFFSET, AVL_KEY_DOUBLE, 1};
    for (std::int32_t w = 0; ok && w < p->worker_count; ++w) {
      LevelizeWorker& worker = p->workers[w];
      worker.level_trees[i] = p->tree_extension->create(p->tree_extension, &level, 0, 0);
      worker.raw_trees[i] = p->tree_extension->create(p->tree_extension, &raw, 0, 0);
      worker.level_nodes[i] = NodeCarver{nullptr, 0, p->level_node_sizes[i], kLevelNodesPerBlock, 0};
      worker.raw_nodes[i] = NodeCarver{nullptr, 0, p->raw_node_sizes[i], kRawNodesPerBlock, 0};
      // The first block of level nodes.
      ok = worker.level_trees[i] && worker.raw_trees[i] &&
           take_first_block(worker.level_pools[i], &worker.level_nodes[i]);
    }
  }
  for (std::int32_t w = 0; ok && w < p->worker_count && p->max_raw_length > 0; ++w) {
    p->workers[w].text_buffer = static_cast<char*>(levelize_alloc(p, p->max_raw_length));
    ok = p->workers[w].text_buffer != nullptr;
  }
  return ok;
}

// Step 9: the associative-table extension, which the mapping of kept raw
// values to levels uses.
bool load_table_extension(LevelizePool* p) {
  HostKernel* k = kernel();
  static const char16_t table_name[] = u"vqeaa";
  p->table_extension = reinterpret_cast<AssociativeTableExtension*>(k->load_extension(k, table_name, 5, 0));
  return p->table_extension != nullptr;
}

// Step 10: the rows per block within the memory budget, and each worker's
// block (with its filter bytes when the context has a filter).
bool allocate_blocks(LevelizePool* p, ModelState* model, ZlevContext* context) {
  ModelSpec* spec = model->spec;
  const std::int32_t n = p->worker_count, classes = spec->class_count;
  std::int32_t budget = 0;
  host_memory_budget(&budget, 0);
  const std::int64_t mem = static_cast<std::int64_t>(budget) << 8;
  const std::int64_t row_all = static_cast<std::int64_t>(n) * (p->row_bytes + (context->filter ? classes : 0));
  std::int64_t observations = 0;
  if (DatasetHandle* ds = model->host_context ? model->host_context->dataset : nullptr)
    host_dataset_attribute(ds, ATTRIBUTE_OBS_COUNT, &observations);
  p->rows_per_block = rows_for_budget(p, mem, row_all, observations);
  bool ok = true;
  for (std::int32_t w = 0; ok && w < n; ++w) {
    LevelizeBuffer& b = p->buffers[w];
    b.capacity = p->rows_per_block;
    b.worker_index = w;
    b.row_bytes = p->row_bytes;
    b.level_node_sizes = p->level_node_sizes;
    b.raw_node_sizes = p->raw_node_sizes;
    b.row_offsets = p->row_offsets;
    b.row_lengths = p->row_lengths;
    b.spec = spec;
    b.context = context;
    b.data = static_cast<std::uint8_t*>(levelize_alloc(p, static_cast<std::int64_t>(p->rows_per_block) * p->row_bytes));
    b.write = b.data;
    if (context->filter)
      b.filter_flags = static_cast<std::uint8_t*>(levelize_alloc(p, static_cast<std::int64_t>(classes) * p->rows_per_block));
    ok = b.data && (!context->filter || b.filter_flags);
  }
  return ok;
}

// Step 11: the format pool over the class variables, one instance a worker.
bool open_worker_formats(LevelizePool* p, ModelState* model) {
  const ModelSpec* spec = model->spec;
  const std::int32_t classes = spec->class_count;
  std::int32_t* numbers = levelize_array<std::int32_t>(p, classes);
  if (!numbers) return false;
  for (std::int32_t i = 0; i < classes; ++i) numbers[i] = spec->class_vars[i].variable->number;
  std::int32_t status = 0;
  p->format_pool =
      open_format_pool(model->host_context->dataset, numbers, classes, p->worker_count, &status, spec->max_level_width);
  if (!p->format_pool) return false;
  // Each level text is formatted at its variable's own width, as the
  // calling thread's pass formats it, so that both passes make the same
  // texts (numbers are right-aligned within the width).
  for (std::int32_t i = 0; i < classes; ++i) set_format_pool_width(p->format_pool, i, spec->class_vars[i].format_width);
  for (std::int32_t w = 0; w < p->worker_count; ++w) p->workers[w].format = &p->format_pool->instances[w];
  return true;
}

// Whether everything a worker reads once its first block arrives is there:
// its block with room for rows, its trees, node carvers and jump context,
// its format instance and (character variables) its text buffer.
[[maybe_unused]] bool worker_is_equipped(const LevelizePool* p, const LevelizeWorker& worker) {
  if (worker.pool != p || worker.block != &p->buffers[worker.index] || !worker.block->data || !worker.jump_context ||
      !worker.format || (p->max_raw_length > 0 && !worker.text_buffer))
    return false;
  for (std::int32_t i = 0; i < p->class_count; ++i) {
    if (!worker.level_trees[i] || !worker.raw_trees[i] || !worker.level_pools[i] || !worker.raw_pools[i]) return false;
  }
  return true;
}

}  // namespace

std::int32_t open_levelize_pool(ModelState* model, ZlevContext* context) {
  ModelSpec* spec = model->spec;
  if (!model->threaded || spec->class_count <= 0) return give_up(model);
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    if (!is_dataset_variable(spec->class_vars[i].variable)) return give_up(model);
  }
  HostKernel* k = kernel();
  if (!k || !k->create_named_pool || !k->create_event || !k->create_thread || !k->load_extension)
    return give_up(model);
  bool reuse = false;
  LevelizePool* p = prepare_pool_record(model, context, &reuse);
  if (!p || !choose_worker_count(p, spec, &reuse)) return give_up(model);
  bool class_effects = false;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) class_effects = class_effects || spec->effects[e].class_member_count > 0;
  p->keep_raw_trees = (p->keep_threads || class_effects) ? 1 : 0;

  if (!create_pool_memory(p, reuse)) return give_up(model);
  // Any later step that fails closes what the steps before it made.
  bool ok = allocate_pool_records(p, reuse, spec->class_count);
  if (ok) apply_default_orders(spec);
  ok = ok && set_up_worker_records(p, spec->class_count);
  if (ok) lay_out_rows(p, spec);
  ok = ok && create_worker_trees(p, spec);
  ok = ok && (!p->keep_raw_trees || load_table_extension(p));
  ok = ok && allocate_blocks(p, model, context);
  ok = ok && open_worker_formats(p, model);
  // Step 12, last: the workers start (or kept threads, idle, are pointed
  // at levelize_block).
  ok = ok && start_pool_workers(p, reuse, &levelize_block, &run_levelize_worker, &worker_is_equipped);
  if (!ok) {
    close_levelize_pool(p, spec, 1);
    return give_up(model);
  }
  p->ready = 1;
  return 1;
}

void stop_pool_workers(LevelizePool* p, ModelSpec* spec) {
  const std::int32_t n = p->workers ? p->worker_count : 0;
  if (p->running) {
    bool noted = false;
    for (std::int32_t w = 0; w < n; ++w) {
      LevelizeWorker& worker = p->workers[w];
      // The worker has ended before its fault code is read.
      stop_worker_thread(worker);
      if (p->error > 1 && worker.error_code != 0) p->error = refined_error(worker.error_code);
      if (worker.error && worker.error->test(worker.error, nullptr)) {
        if (!noted) log_message(msg::THREADED_LEVELIZATION_FAILED);
        noted = true;
        raise_return_code(spec);
        worker.error->reset(worker.error);
      }
      reset_if_set(worker.work_ready);
      reset_if_set(worker.quit);
      reset_if_set(worker.done);
      destroy_worker_thread(worker, p->threads ? &p->threads[w] : nullptr);
    }
    p->running = 0;
    if (p->error >= 43) {
      // The worker failure messages 43 to 56 take no arguments.
      log_message(MessageId<>{CATALOG_MODEL_EFFECTS, p->error});
      raise_return_code(spec);
    }
    return;
  }
  // A set-up that failed after threads were made: no messages.
  for (std::int32_t w = 0; w < n; ++w) {
    LevelizeWorker& worker = p->workers[w];
    if (worker.thread) stop_worker_thread(worker);
    destroy_worker_thread(worker, p->threads ? &p->threads[w] : nullptr);
  }
}

namespace {

// The pool's own memory and the extensions it loaded, let go whole: every
// block the pool made is in its memory, so the pointers into it go too.
void release_pool_memory(LevelizePool* p) {
  if (p->memory) p->memory->destroy(p->memory);
  p->memory = nullptr;
  p->threads = nullptr;
  p->workers = nullptr;
  p->buffers = nullptr;
  p->row_offsets = p->row_lengths = p->level_node_sizes = p->raw_node_sizes = p->filter_flags = nullptr;
  p->combinations_ready = 0;
  p->ready = 0;
  p->threads_started = 0;
  if (p->tree_extension) p->tree_extension->head.release(&p->tree_extension->head);
  if (p->table_extension) p->table_extension->head.release(&p->table_extension->head);
  p->tree_extension = nullptr;
  p->table_extension = nullptr;
}

}  // namespace

void close_levelize_pool(LevelizePool* p, ModelSpec* spec, std::int32_t release_all) {
  if (!p) return;
  const std::int32_t n = p->workers ? p->worker_count : 0;
  // Kept threads stay after a pass that ended well: every worker is idle,
  // waiting for its next block.
  const bool keep = !release_all && pool_threads_kept(p);
  if (keep) {
    p->running = 0;
  } else {
    stop_pool_workers(p, spec);
  }
  // Blocks and jump contexts are freed one by one only when they come from
  // the pool's own memory (with kept threads their memory goes whole).
  const bool own_blocks = !p->pass_memory;
  const bool keep_worker0_raw = p->keep_raw_trees && !release_all;
  for (std::int32_t w = 0; w < n; ++w) {
    LevelizeWorker& worker = p->workers[w];
    for (std::int32_t i = 0; i < p->class_count; ++i) {
      if (worker.level_trees) destroy_tree(worker.level_trees[i]);
      if (worker.level_pools) destroy_node_pool(worker.level_pools[i]);
      if (w == 0 && keep_worker0_raw) continue;
      if (worker.raw_trees) destroy_tree(worker.raw_trees[i]);
      if (worker.raw_pools) destroy_node_pool(worker.raw_pools[i]);
    }
    if (keep_worker0_raw && w != 0 && own_blocks) {
      // The blocks and per-variable arrays of workers whose trees are gone.
      p->memory->free(p->memory, p->buffers[w].data);
      p->buffers[w].data = nullptr;
      if (p->buffers[w].filter_flags) p->memory->free(p->memory, p->buffers[w].filter_flags);
      p->buffers[w].filter_flags = nullptr;
    }
    if (!keep) {
      if (worker.jump_context && own_blocks) p->memory->free(p->memory, worker.jump_context);
      worker.jump_context = nullptr;
    }
  }
  if (keep_worker0_raw && n > 0) p->raw_trees_kept = 1;
  if (!keep) p->threads_started = 0;
  close_format_pool(&p->format_pool);
  for (std::int32_t w = 0; w < n; ++w) p->workers[w].format = nullptr;
  if (release_all || (!p->keep_raw_trees && !p->keep_threads)) {
    release_pass_state(p);
    release_pool_memory(p);
    p->raw_trees_kept = 0;
  } else if (!keep) {
    if (p->threads && own_blocks) p->memory->free(p->memory, p->threads);
    p->threads = nullptr;
  }
}

void release_levelize_pool(LevelizePool* p, ModelSpec* spec) {
  if (!p) return;
  stop_pool_workers(p, spec);
  p->running = 0;
  release_pass_state(p);
  close_format_pool(&p->format_pool);
  release_pool_memory(p);
  p->combination_effects = nullptr;
  p->raw_numbers = nullptr;
  p->raw_texts = nullptr;
}

}  // namespace zav
