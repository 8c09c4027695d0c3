// The graph request object: one record that gathers a graph (output object,
// product path, name, labels, title, template, data objects, the dynamics
// and statistics attribute lists) and sends it to the host in one message,
// reached by its users only through its three operation tables.
//
// Every block of a request (the record, its tables, lists, arrays, panel
// state and side records) comes from the host memory pool the request opens
// for itself; destroy_graph_request destroys the pool and with it all of
// them. Texts are host TextHandles, stored and never released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct GraphRequest;
struct PanelState;
struct FitPlotInfo;

}  // namespace zav

// Records of the modelling library and of the side records made on first use
// by the observation-label operations; the request only keeps their addresses.
namespace zav {
struct ModelState;
struct ObsStatistics;
}  // namespace zav
namespace zav {

struct ObsLabelInfo;
struct ExternalCoefficients;
struct EffectPlotDescriptor;

// The operation tables: one typed entry per slot, in slot order.
struct GraphMethodTable {
#define GRAPH_METHOD(slot, name, result, parameters) result(*name) parameters;
#include "graphrequest/graph_methods.def"
};
struct GraphRenderTable {
#define GRAPH_RENDERER(slot, name, result, parameters) result(*name) parameters;
#include "graphrequest/graph_methods.def"
};
struct GraphAccessorTable {
#define GRAPH_ACCESSOR(slot, name, result, parameters) result(*name) parameters;
#include "graphrequest/graph_methods.def"
};

inline constexpr int32_t GRAPH_METHOD_COUNT = 68;
inline constexpr int32_t GRAPH_RENDERER_COUNT = 5;
inline constexpr int32_t GRAPH_ACCESSOR_COUNT = 2;
static_assert(sizeof(GraphMethodTable) == GRAPH_METHOD_COUNT * sizeof(void*));
static_assert(sizeof(GraphRenderTable) == GRAPH_RENDERER_COUNT * sizeof(void*));
static_assert(sizeof(GraphAccessorTable) == GRAPH_ACCESSOR_COUNT * sizeof(void*));
#define GRAPH_METHOD(slot, name, result, parameters) \
  static_assert(offsetof(GraphMethodTable, name) == (slot) * sizeof(void*));
#define GRAPH_RENDERER(slot, name, result, parameters) \
  static_assert(offsetof(GraphRenderTable, name) == (slot) * sizeof(void*));
#define GRAPH_ACCESSOR(slot, name, result, parameters) \
  static_assert(offsetof(GraphAccessorTable, name) == (slot) * sizeof(void*));
#include "graphrequest/graph_methods.def"

// Kinds of request_limits.
inline constexpr int32_t LIMITS_MEAN = 1;
inline constexpr int32_t LIMITS_PREDICTION = 2;

// Entries of data_objects after create and reset.
inline constexpr int32_t GRAPH_DATA_OBJECTS_INITIAL = 3;
// Defaults set by create_graph_request.
inline constexpr int32_t GRAPH_MAX_GROUP_LEVELS_DEFAULT = 10;
inline constexpr int32_t GRAPH_MAX_CLASS_LEVELS_DEFAULT = 25;

// Arguments of host_pool_open for a request's pool.
inline constexpr int32_t GRAPH_POOL_BLOCK_SIZE = 1024;
inline constexpr int32_t GRAPH_POOL_MODE = 6;

// Blocks of the lists and data-object arrays that a graph gave back, kept
// with their sizes for the next graph of the request instead of going back
// to the pool: every graph of a request takes and gives back the same few
// sizes (list buffers of 20 and 40 items, an array of 3 entries).
inline constexpr int32_t GRAPH_SPARE_BLOCKS = 4;
struct SpareBlocks {
  void* blocks[GRAPH_SPARE_BLOCKS];
  uint64_t bytes[GRAPH_SPARE_BLOCKS];
};

struct GraphRequest {
  zav::HostAllocator* pool;           // the request's own pool
  zav::DatasetHandle* data_set;       // sent instead of the data objects when set
  zav::HostObject* own_group;         // group of open_graph_group(_labeled)
  zav::HostObject* panel_group;       // group of an open panel series
  zav::HostObject* output_object;     // receives every message of the request
  void* aux_handle;                   // kept for the caller
  zav::HostObject* factoid_object;    // factoid of the fit builders
  zav::ObjectItem* stat_items;        // statistics list buffer
  zav::ObjectItem* dynamic_items;     // dynamics list buffer
  zav::HostObject** data_objects;     // attached data objects
  zav::HostObject** data_array;       // caller-owned data array
  zav::TextHandle productproc;        // product path, prefix of short template names
  zav::TextHandle template_name;      // full template used without a short name
  zav::TextHandle graph_name;
  zav::TextHandle graph_label;        // the title stands in when unset
  zav::TextHandle graph_second_label; // the label, then the title stand in
  zav::TextHandle graph_title;        // always sent as "_TITLE"
  zav::TextHandle legend_title;
  zav::HostObject* data_array_item_a;
  zav::HostObject* data_array_item_b;
  zav::TextHandle dependent_name;
  zav::TextHandle dependent_label;
  zav::TextHandle category_column;    // box-plot message
  int32_t data_object_count;          // entries of data_objects that are sent
  int32_t data_object_capacity;       // allocated entries of data_objects
  int32_t data_array_count;           // nonzero selects the data-array form
  int32_t factoid_index;
  int32_t stat_count;
  int32_t dynamic_count;
  int32_t panel_columns;
  int32_t panel_rows;
  int32_t id_count;
  int32_t max_group_levels;
  int32_t max_class_levels;
  int32_t grid_intervals;
  int32_t panel_group_flag;           // value of the panel dynamic "_GROUP"
  int32_t panel_cell;                 // 1-based cell being filled
  int32_t response_index;
  int32_t residual_smooth;
  int32_t fit_style;
  int32_t box_plot_code;
  int32_t residual_panel_always;
  int32_t single_regressors_only;
  int32_t no_limits;
  int32_t no_fit_plot;
  int32_t no_diagnostics_panel;
  int32_t no_influence_statistics;
  int32_t no_residual_panel;
  int32_t last_plot;
  int32_t unpack;
  int32_t unpack_diagnostics;
  int32_t external_fit;
  int32_t unpack_residuals;
  int32_t label_outliers;
  int32_t original_scale;
  int32_t standardize;
  uint8_t combine_classes;
  uint8_t class_box_plot;
  uint8_t spare_flag;
  uint8_t display_missing;
  uint8_t mean_limits;
  uint8_t prediction_limits;
  uint8_t box_plot_message;           // emit_graph sends MSG_EMIT_BOX_GRAPH
  uint8_t knuj_statistics;            // box inset statistics under inert names
  int32_t* id_variables;
  double alpha;
  double* centers;
  double* scales;
  PanelState* panel;
  ExternalCoefficients* ext_coefficients;
  ModelState* model;
  ObsStatistics* obs_stats;
  GraphMethodTable* methods;
  GraphAccessorTable* accessors;
  GraphRenderTable* renderers;
  EffectPlotDescriptor* effect_plot;
  FitPlotInfo* fit_plot;
  ObsLabelInfo* obs_labels;
  // Attribute pairs refused since the last emission because a list was at
  // its limit; emit_graph reports them.
  int32_t dropped_pairs;
  // A block of the request's pool could not be had since it was made (the
  // host's memory ran out): the graph being built is not sent, and whoever
  // made the request ends its step for want of memory. Never cleared by a
  // reset.
  bool out_of_memory;
  SpareBlocks spare;  // blocks given back by the lists and data-object arrays
};

// A new request on the product path, or null when its pool cannot be
// opened or a block of its own cannot be allocated (nothing is left open).
GraphRequest* create_graph_request(zav::TextHandle product_path);
// Prepares the request for the next graph: empties both lists, closes
// own_group, gives data_objects 3 fresh entries and clears name, labels and
// title. Options, template, product path, data set, data array and panel
// state stay.
void reset_graph_request(GraphRequest* request);
// Closes the request's open groups and destroys its pool; returns the pool
// service's status.
int32_t destroy_graph_request(GraphRequest* request);
// Closes the group whose handle stands in *place and clears the place;
// nothing when it is empty.
void close_graph_group(GraphRequest* request, zav::HostObject** place);
void close_own_graph_group(GraphRequest* request);

// The operations of the three tables (see graph_methods.def).
#define GRAPH_METHOD(slot, name, result, parameters) result name parameters;
#define GRAPH_RENDERER(slot, name, result, parameters) result name parameters;
#define GRAPH_ACCESSOR(slot, name, result, parameters) result name parameters;
#include "graphrequest/graph_methods.def"

// Blocks of the request's pool: zero-filled; null when the pool refuses.
void* graph_pool_allocate(GraphRequest* request, uint64_t bytes);
void graph_pool_release(GraphRequest* request, void* block);

// A zero-filled block of exactly `bytes` for a list buffer or a data-object
// array: a spare one given back before, or a new one from the pool (null
// when the pool refuses).
void* graph_block_of_size(GraphRequest* request, uint64_t bytes);
// Gives back such a block of `bytes` (nothing for null): kept as a spare,
// or released to the pool when the spares are full.
void graph_block_given_back(GraphRequest* request, void* block, uint64_t bytes);

// A host text of a NUL-terminated literal; the handle is remembered for the
// text session by the literal's address and characters (graph_literal.cpp).
zav::TextHandle graph_literal(const char* literal);

// The handle of the one literal a place in the code names for every graph
// or column, kept at that place for the text session (a static of the
// place): found by a comparison of the session instead of a look-up.
struct PlacedLiteral {
  const char* literal;
  std::uint64_t session = 0;
  zav::TextHandle handle = 0;
};
zav::TextHandle placed_literal(PlacedLiteral& place);

}  // namespace zav
