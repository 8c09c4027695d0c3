// emit_graph: the request's current state as one message to its output
// object. Four head items (name, label, second label, template) lead every
// form; then, by the first that applies, the box form (MSG_EMIT_BOX_GRAPH,
// 33 items), the data-array form (11 items), the data-set form or the
// data-object form (9 items each, MSG_EMIT_GRAPH). A message of the
// data-object form may be kept and sent again (kept_graph.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/graph_request.h"
#include "graphrequest/kept_graph.h"
#include "graphrequest/model_response.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host/text_session.h"
#include "zav/verify.h"

namespace zav {

namespace {

inline constexpr int32_t kHeadItems = 4;
inline constexpr int32_t kBoxItems = 33;
inline constexpr int32_t kArrayItems = 11;
inline constexpr int32_t kDataItems = 9;

PlacedLiteral emit_dummy_scalar_literal{"DummyZregScalar"};
PlacedLiteral emit_title_literal{"_TITLE"};

// Builds a message's items in order.
struct ItemList {
  ObjectItem items[kBoxItems];
  int32_t count = 0;

  void add(const ObjectItem& item) { items[count++] = item; }
  void add_pair(const char* name, const ObjectItem& value) { add_pair(graph_literal(name), value); }
  void add_pair(TextHandle name, const ObjectItem& value) {
    add(zav::item_text(zav::TAG_ATTR_NAME, name));
    ObjectItem v = value;
    v.tag = zav::TAG_ATTR_VALUE;
    add(v);
  }
  void add_text_pair(const char* name, TextHandle text) { add_pair(name, zav::item_text(0, text)); }
};

// The template "<product path>.<short name>": the graphs of a step name the
// same few templates on the same path, so the text is remembered for the
// text session by the two handles it is made from.
constexpr std::size_t kTemplateEntries = 32;  // a power of two
struct TemplateEntry {
  std::uint64_t session = 0;
  TextHandle path = 0;
  TextHandle short_name = 0;
  TextHandle full = 0;
};
TemplateEntry template_entries[kTemplateEntries];

TextHandle template_text(TextHandle path, TextHandle short_name) {
  std::uint64_t h = (path ^ (short_name * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  TemplateEntry& e = template_entries[(h >> 40) & (kTemplateEntries - 1)];
  const std::uint64_t session = text_session();
  if (e.session == session && e.path == path && e.short_name == short_name) return e.full;
  const TextHandle full = host_text_format("%k.%k", -1, path, short_name);
  if (full != 0) e = {session, path, short_name, full};
  return full;
}

ObjectItem object_as_text(int16_t tag, HostObject* object) {
  return zav::item_text(tag, reinterpret_cast<TextHandle>(object));
}

void add_head(ItemList& list, const GraphRequest* request, TextHandle short_name) {
  const TextHandle label = request->graph_label ? request->graph_label : request->graph_title;
  const TextHandle second = request->graph_second_label ? request->graph_second_label : label;
  const TextHandle template_name = short_name ? template_text(request->productproc, short_name) : request->template_name;
  list.add(zav::item_text(zav::TAG_NAME, request->graph_name));
  list.add(zav::item_text(zav::TAG_LABEL, label));
  list.add(zav::item_text(zav::TAG_SECOND_LABEL, second));
  list.add(zav::item_text(zav::TAG_TEMPLATE, template_name));
}

// The inline "DummyZregScalar" = 1 and the statistics and dynamics lists.
void add_lists(ItemList& list, GraphRequest* request) {
  list.add_pair(placed_literal(emit_dummy_scalar_literal), zav::item_int(0, 1));
  list.add(attribute_list_item(statistics_list(request)));
  list.add(attribute_list_item(dynamics_list(request)));
}

TextHandle variable_text(const char* chars, int16_t length) { return host_text_format("%*s", -1, length, chars); }

// The box form after the head: first data object, category column, box code
// and thirteen inline pairs about the response and the fit.
void add_box_items(ItemList& list, GraphRequest* request) {
  list.add(object_as_text(zav::TAG_DATA_OBJECTS, request->data_objects ? request->data_objects[0] : nullptr));
  list.add(zav::item_text(zav::TAG_CATEGORY_COLUMN, request->category_column));
  list.add(zav::item_int(zav::TAG_BOX_CODE, request->box_plot_code));

  TextHandle name = 0, label = 0;
  if (const zav::VariableInfo* response = model_response_variable(request, request->response_index)) {
    name = variable_text(response->name, response->name_length);
    label = response->label_length > 0 ? variable_text(response->label, response->label_length) : name;
  }
  const FitPlotInfo* fit = request->fit_plot;
  const double overall_f = fit ? fit->overall_f : FIT_PLOT_NOT_COMPUTED;
  const double overall_p = fit ? fit->overall_p : FIT_PLOT_NOT_COMPUTED;
  // A NaN counts as not computed as well.
  const bool computed = !std::isnan(overall_f) && overall_f != FIT_PLOT_NOT_COMPUTED;
  const bool show_inset = !request->knuj_statistics && computed;

  list.add_text_pair("_Y_OBS", graph_literal("_YVAR"));
  list.add_text_pair("_XVAR_OBS", graph_literal("_XCLAS_OBS"));
  list.add_text_pair("_RESPONSELABEL", label);
  list.add_text_pair("_RESPONSENAME", name);
  list.add_text_pair("_YLABEL", label);
  list.add_text_pair("_SHORTYLABEL", name);
  list.add_text_pair("_XLABEL", fit ? fit->class_label : 0);
  list.add_text_pair("_SHORTXLABEL", fit ? fit->class_name : 0);
  list.add_text_pair("_DATALABEL", graph_literal(request->id_count > 0 ? "_ID1" : "Observation"));
  list.add_text_pair("_WEIGHT", graph_literal("Weight"));
  list.add_pair("_SHOWINSET", zav::item_int(0, show_inset ? 1 : 0));
  list.add_pair(show_inset ? "_OVERALLF" : "_KNUJF", zav::item_double(0, overall_f));
  list.add_pair(show_inset ? "_OVERALLP" : "_KNUJP", zav::item_double(0, overall_p));
}

void add_array_items(ItemList& list, GraphRequest* request) {
  HostObject* first = request->data_array ? request->data_array[0] : nullptr;
  list.add(zav::item_counted(zav::TAG_DATA_ARRAY, zav::ITEM_ARRAY, request->data_array,
                             static_cast<int16_t>(request->data_array_count)));
  list.add(object_as_text(zav::TAG_DATA_ITEM_A, request->data_array_item_a ? request->data_array_item_a : first));
  list.add(object_as_text(zav::TAG_DATA_ITEM_B, request->data_array_item_b ? request->data_array_item_b : first));
  add_lists(list, request);
}

// The refused pairs of the lists, once per emission that had any.
void report_dropped_pairs(GraphRequest* request) {
  if (request->dropped_pairs == 0 || request->out_of_memory) return;
  host_internal_error("graph request: %d attribute pairs were not sent (a list holds at most %d items)",
                      request->dropped_pairs, ATTRIBUTE_LIST_MAX_ITEMS);
  request->dropped_pairs = 0;
}

// The lists as every form sends them: a list left empty holds the inline
// dummy, and the dynamics end with "_TITLE". Returns whether every pair of
// the graph was taken (those refused are reported). A graph of a request
// that ran out of memory is not sent (emit_graph): its lists are short for
// that reason, which is not this error.
bool complete_lists(GraphRequest* request) {
  if (request->dynamic_count == 0) add_graph_dynamic_number(request, placed_literal(emit_dummy_scalar_literal), 0.0);
  if (request->stat_count == 0) add_graph_statistic(request, placed_literal(emit_dummy_scalar_literal), 0.0);
  add_graph_dynamic(request, placed_literal(emit_title_literal), request->graph_title);
  const bool whole = request->dropped_pairs == 0;
  report_dropped_pairs(request);
  return whole;
}

bool data_object_form(const GraphRequest* request) {
  return !request->box_plot_message && request->data_array_count == 0 && !request->data_set;
}

// The data-object form: the data objects, the inline dummy and the lists.
void add_data_object_items(ItemList& list, HostObject* const* data_objects, int16_t count, ObjectItem statistics,
                           ObjectItem dynamics) {
  list.add(zav::item_counted(zav::TAG_DATA_OBJECTS, zav::ITEM_ARRAY, const_cast<HostObject**>(data_objects), count));
  list.add_pair(placed_literal(emit_dummy_scalar_literal), zav::item_int(0, 1));
  list.add(statistics);
  list.add(dynamics);
}

int32_t send_graph(GraphRequest* request, TextHandle short_name) {
  ItemList list;
  add_head(list, request, short_name);
  int32_t message = zav::MSG_EMIT_GRAPH;
  if (request->box_plot_message) {
    message = zav::MSG_EMIT_BOX_GRAPH;
    add_box_items(list, request);
  } else if (request->data_array_count != 0) {
    add_array_items(list, request);
  } else if (request->data_set) {
    list.add(zav::item_pointer(zav::TAG_GRAPH_DATASET, zav::ITEM_POINTER, request->data_set));
    add_lists(list, request);
  } else {
    add_data_object_items(list, request->data_objects, static_cast<int16_t>(request->data_object_count),
                          attribute_list_item(statistics_list(request)), attribute_list_item(dynamics_list(request)));
  }
  return zav::send_message(request->output_object, nullptr, message, list.count, list.items);
}

}  // namespace

int32_t emit_graph(GraphRequest* request, TextHandle short_name) {
  complete_lists(request);
  if (request->out_of_memory) return zav::STATUS_NO_METHOD;
  return send_graph(request, short_name);
}

int32_t emit_graph_keeping(GraphRequest* request, TextHandle short_name, KeptGraph& kept) {
  kept.held = false;
  const bool whole = complete_lists(request);
  if (request->out_of_memory) return zav::STATUS_NO_METHOD;
  const int32_t status = send_graph(request, short_name);
  if (!whole || !data_object_form(request)) return status;
  ItemList head;
  add_head(head, request, short_name);
  std::copy(head.items, head.items + kHeadItems, kept.head);
  kept.statistics.assign(request->stat_items, request->stat_items + request->stat_count);
  kept.dynamics.assign(request->dynamic_items, request->dynamic_items + request->dynamic_count);
  kept.held = true;
  return status;
}

int32_t emit_kept_graph(GraphRequest* request, const KeptGraph& kept, HostObject* const* data_objects,
                        int16_t count) {
  ZAV_ASSERT(kept.held);
  ItemList list;
  for (const ObjectItem& item : kept.head) list.add(item);
  const auto list_item = [](const std::vector<ObjectItem>& items) {
    return zav::item_counted(zav::TAG_ATTRIBUTE_LIST, zav::ITEM_LIST, const_cast<ObjectItem*>(items.data()),
                             static_cast<int16_t>(items.size()));
  };
  add_data_object_items(list, data_objects, count, list_item(kept.statistics), list_item(kept.dynamics));
  return zav::send_message(request->output_object, nullptr, zav::MSG_EMIT_GRAPH, list.count, list.items);
}

static_assert(kHeadItems + 3 + 13 * 2 == kBoxItems);
static_assert(kHeadItems + 7 == kArrayItems);
static_assert(kHeadItems + 5 == kDataItems);

}  // namespace zav
