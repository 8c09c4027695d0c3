// Life of a GraphRequest: creation with its pool and operation tables,
// reset between graphs, destruction, attaching data objects, and the
// output groups the request opens and closes.
#include "graphrequest/graph_request.h"

#include <cstring>

#include "fitgraphs/effect_plot_descriptor.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/panel_series.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host/step_context.h"
#include "zav/verify.h"

namespace zav {

namespace {

void fill_tables(GraphRequest* request) {
#define GRAPH_METHOD(slot, name, result, parameters) request->methods->name = &name;
#define GRAPH_RENDERER(slot, name, result, parameters) request->renderers->name = &name;
#define GRAPH_ACCESSOR(slot, name, result, parameters) request->accessors->name = &name;
#include "graphrequest/graph_methods.def"
}

uint64_t data_object_bytes(int32_t entries) { return static_cast<uint64_t>(entries) * sizeof(HostObject*); }

// A zero-filled array of `entries` data-object slots, or null.
HostObject** new_data_objects(GraphRequest* request, int32_t entries) {
  return static_cast<HostObject**>(graph_block_of_size(request, data_object_bytes(entries)));
}

// MSG_OPEN_GROUP to the output object: result slot, name, the label when
// given, the group option 0. Whatever the host leaves in the result slot is
// the group, whatever the status.
HostObject* open_group(GraphRequest* request, TextHandle name, const TextHandle* label) {
  ObjectItem items[4];
  int32_t n = 0;
  items[n++] = zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr);
  items[n++] = zav::item_text(zav::TAG_NAME, name);
  if (label) items[n++] = zav::item_text(zav::TAG_LABEL, *label);
  items[n++] = zav::item_bool(zav::TAG_GROUP_OPTION, false);
  zav::send_message(request->output_object, nullptr, zav::MSG_OPEN_GROUP, n, items);
  return static_cast<HostObject*>(items[0].value.ptr);
}

}  // namespace

void* graph_pool_allocate(GraphRequest* request, uint64_t bytes) {
  void* block = request->pool->allocate(request->pool, bytes, zav::ALLOC_PROCEDURE, 0);
  if (!block) request->out_of_memory = true;
  return block;
}

void graph_pool_release(GraphRequest* request, void* block) {
  if (block) request->pool->free(request->pool, block, -1, 4);
}

void* graph_block_of_size(GraphRequest* request, uint64_t bytes) {
  SpareBlocks& spare = request->spare;
  for (int32_t k = 0; k < GRAPH_SPARE_BLOCKS; ++k) {
    if (spare.blocks[k] && spare.bytes[k] == bytes) {
      void* block = spare.blocks[k];
      spare.blocks[k] = nullptr;
      std::memset(block, 0, static_cast<size_t>(bytes));
      return block;
    }
  }
  return graph_pool_allocate(request, bytes);
}

void graph_block_given_back(GraphRequest* request, void* block, uint64_t bytes) {
  if (!block) return;
  SpareBlocks& spare = request->spare;
  for (int32_t k = 0; k < GRAPH_SPARE_BLOCKS; ++k) ZAV_ASSERT(spare.blocks[k] != block);  // given back once
  for (int32_t k = 0; k < GRAPH_SPARE_BLOCKS; ++k) {
    if (!spare.blocks[k]) {
      spare.blocks[k] = block;
      spare.bytes[k] = bytes;
      return;
    }
  }
  graph_pool_release(request, block);
}

GraphRequest* create_graph_request(TextHandle product_path) {
  zav::HostAllocator* pool = nullptr;
  if (host_pool_open(&pool, 0, GRAPH_POOL_BLOCK_SIZE, GRAPH_POOL_MODE, zav::current_step_context()->context_handle) <
          0 ||
      !pool)
    return nullptr;
  auto* request = static_cast<GraphRequest*>(pool->allocate(pool, sizeof(GraphRequest), zav::ALLOC_PROCEDURE, 0));
  if (!request) {
    host_pool_destroy(pool);
    return nullptr;
  }
  request->pool = pool;
  request->out_of_memory = false;
  request->renderers = static_cast<GraphRenderTable*>(graph_pool_allocate(request, sizeof(GraphRenderTable)));
  request->methods = static_cast<GraphMethodTable*>(graph_pool_allocate(request, sizeof(GraphMethodTable)));
  request->accessors = static_cast<GraphAccessorTable*>(graph_pool_allocate(request, sizeof(GraphAccessorTable)));
  request->effect_plot =
      static_cast<EffectPlotDescriptor*>(graph_pool_allocate(request, sizeof(EffectPlotDescriptor)));
  request->data_objects = new_data_objects(request, GRAPH_DATA_OBJECTS_INITIAL);
  if (!request->renderers || !request->methods || !request->accessors || !request->effect_plot ||
      !request->data_objects) {
    host_pool_destroy(pool);
    return nullptr;
  }
  fill_tables(request);
  // The effect plot's view limits start unset.
  request->effect_plot->view_min = host_root->constants->standard_missing_value;
  request->effect_plot->view_max = host_root->constants->standard_missing_value;
  request->data_object_capacity = GRAPH_DATA_OBJECTS_INITIAL;
  request->methods->ZLEV_SET_PRODUCTPROC(request, product_path);
  request->methods->set_max_group_levels(request, GRAPH_MAX_GROUP_LEVELS_DEFAULT);
  request->methods->set_max_class_levels(request, GRAPH_MAX_CLASS_LEVELS_DEFAULT);
  return request;
}

void reset_graph_request(GraphRequest* request) {
  clear_graph_dynamics(request);
  clear_graph_statistics(request);
  close_own_graph_group(request);
  if (request->data_object_capacity != 0) {
    graph_block_given_back(request, request->data_objects, data_object_bytes(request->data_object_capacity));
    request->data_objects = new_data_objects(request, GRAPH_DATA_OBJECTS_INITIAL);
    // The capacity follows the new array, so that a later attach below the
    // old capacity grows the array instead of writing past it.
    request->data_object_capacity = request->data_objects ? GRAPH_DATA_OBJECTS_INITIAL : 0;
    request->data_object_count = 0;
  }
  request->graph_name = 0;
  request->graph_title = 0;
  request->graph_label = 0;
  request->graph_second_label = 0;
  request->dropped_pairs = 0;
  ZAV_ASSERT(request->own_group == nullptr && request->dynamic_count == 0 && request->stat_count == 0);
}

int32_t destroy_graph_request(GraphRequest* request) {
  close_own_graph_group(request);
  // A panel series still open would leave its group open in the host once
  // the pool (and the panel state with it) is gone.
  close_graph_group(request, &request->panel_group);
  return host_pool_destroy(request->pool);
}

void close_graph_group(GraphRequest*, HostObject** place) {
  if (!*place) return;
  zav::release_object(*place);
  *place = nullptr;
}

void close_own_graph_group(GraphRequest* request) { close_graph_group(request, &request->own_group); }

void open_graph_group(GraphRequest* request, TextHandle name) {
  close_own_graph_group(request);
  request->own_group = open_group(request, name, nullptr);
}

void open_graph_group_labeled(GraphRequest* request, TextHandle name, TextHandle label) {
  close_own_graph_group(request);
  request->own_group = open_group(request, name, &label);
}

void open_graph_group_handle(GraphRequest* request, HostObject** place, TextHandle name, TextHandle label) {
  *place = open_group(request, name, &label);
}

void attach_graph_data(GraphRequest* request, HostObject* data_object, int32_t index) {
  if (index < 0) return;
  if (index >= request->data_object_capacity) {
    HostObject** grown = new_data_objects(request, index + 1);
    if (!grown) return;
    if (request->data_object_capacity > 0)
      std::memcpy(grown, request->data_objects, static_cast<size_t>(request->data_object_capacity) * sizeof(HostObject*));
    graph_block_given_back(request, request->data_objects, data_object_bytes(request->data_object_capacity));
    request->data_objects = grown;
    request->data_object_capacity = index + 1;
  }
  ZAV_ASSERT(index < request->data_object_capacity && request->data_objects != nullptr);
  request->data_objects[index] = data_object;
  // Counting by the highest attached index keeps every entry whatever the
  // order of attachment (the fit builders attach slot 1 before slot 0).
  if (request->data_object_count < index + 1) request->data_object_count = index + 1;
}

}  // namespace zav
