// Recording the graphs the module emits: the head texts, every item's tag
// and type, the inline pairs, the statistics and dynamics lists exactly as
// sent, and the data objects, data array or data set the graph draws from.
#include "output/graph_capture.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "data/session.h"
#include "host_api.h"
#include "output/output_system.h"

namespace platform::output {

namespace {

constexpr int32_t kRefused = static_cast<int32_t>(0x80008010u);

GraphDrawer graph_drawer = nullptr;

// The pairs of an attribute list item; false (with a violation) when the
// list is malformed: a negative or odd count, no items, or a pair out of
// order.
bool read_list(const zav::ObjectItem& list, std::vector<Attribute>& pairs) {
  const int16_t count = list.value.small.count;
  if (count < 0 || count % 2 != 0 || (count > 0 && !list.address)) {
    record_violation("graph attribute list with " + std::to_string(count) + " items refused");
    return false;
  }
  const auto* items = static_cast<const zav::ObjectItem*>(list.address);
  for (int16_t k = 0; k < count; k += 2) {
    if (items[k].tag != zav::TAG_ATTR_NAME || items[k + 1].tag != zav::TAG_ATTR_VALUE) {
      record_violation("graph attribute list item " + std::to_string(k) + " is no name/value pair");
      return false;
    }
    pairs.push_back({item_text_of(items[k]), item_value_of(items[k + 1])});
  }
  return true;
}

// The references of the `count` handles of an ITEM_ARRAY item.
bool read_handles(const zav::ObjectItem& array, std::vector<std::string>& references) {
  const int16_t count = array.value.small.count;
  if (count < 0 || (count > 0 && !array.address)) {
    record_violation("graph data array with " + std::to_string(count) + " entries refused");
    return false;
  }
  const auto* handles = static_cast<void* const*>(array.address);
  for (int16_t k = 0; k < count; ++k) references.push_back(output_reference(handles[k]));
  return true;
}

// The factoids among the handles of an ITEM_ARRAY item that no graph has
// shown yet.
void take_factoids(const zav::ObjectItem& array, std::vector<FactoidRecord>& factoids) {
  const auto* handles = static_cast<void* const*>(array.address);
  for (int16_t k = 0; k < array.value.small.count; ++k)
    if (std::optional<FactoidRecord> factoid = take_factoid(handles[k])) factoids.push_back(std::move(*factoid));
}

// The name of a data set the running step opened, found by its handle
// (the handle is only compared, never read).
std::string data_set_name(const void* handle) {
  for (const auto& open : data::step_datasets())
    if (open->handle() == handle) return open->data().name();
  return "unknown data set";
}

// The variables and observations of a data set the running step opened,
// as the columns and rows of a data object (numbers, and texts blank-padded
// to the variable's length); null for a handle that is no open data set.
std::shared_ptr<const DataObjectRecord> data_set_rows(const void* handle) {
  for (const auto& open : data::step_datasets()) {
    if (open->handle() != handle) continue;
    const data::Dataset& ds = open->data();
    auto object = std::make_shared<DataObjectRecord>();
    object->name = ds.name();
    object->graph_data = true;
    for (const data::Variable& v : ds.variables()) {
      ColumnRecord c;
      c.name = v.name;
      c.label = v.label;
      c.has_label = !v.label.empty();
      const bool text = v.type == data::VarType::Character;
      c.type = text ? zav::COLUMN_CHARACTER : zav::COLUMN_DOUBLE;
      c.length = text ? v.length : 0;
      c.has_length = text;
      object->columns.push_back(std::move(c));
    }
    object->rows = CellRows(object->columns);
    std::vector<Cell> row(ds.variable_count());
    for (int64_t obs = 0; obs < ds.observation_count(); ++obs) {
      for (size_t k = 0; k < ds.variable_count(); ++k) {
        row[k].is_text = ds.variable(k).type == data::VarType::Character;
        if (row[k].is_text) {
          row[k].text = std::string(ds.text(k, obs));
        } else {
          row[k].number = ds.number(k, obs);
        }
      }
      object->rows.push_back(row);
    }
    return object;
  }
  return nullptr;
}

// A data object carried in the value word of an item.
std::string handle_in(const zav::ObjectItem& item) { return output_reference(item.value.ptr); }


// The items of a graph nothing will read (see graphs_read): only the
// listing's line is recorded, its name, label and template; the lists and
// data arrays are checked as record_graph checks them, so that the module
// gets the same answer. The listing takes the line at once from the items'
// texts unless outputs before it are waiting; then a record is filled in
// one entry kept for these graphs, and a copy of it waits with them.
// `at_once`: what listed_at_once says now (the caller may know it).
int32_t record_listed_graph(int32_t message, int64_t count, const zav::ObjectItem* items, bool at_once) {
  const zav::ObjectItem *name = nullptr, *label = nullptr, *template_name = nullptr;
  for (int64_t k = 0; k < count; ++k) {
    const zav::ObjectItem& item = items[k];
    switch (item.tag) {
      case zav::TAG_NAME: name = &item; break;
      case zav::TAG_LABEL: label = &item; break;
      case zav::TAG_TEMPLATE: template_name = &item; break;
      case zav::TAG_DATA_OBJECTS:
      case zav::TAG_DATA_ARRAY:
        if (item.tag == zav::TAG_DATA_ARRAY || item.type == zav::ITEM_ARRAY) {
          const int16_t n = item.value.small.count;
          if (n < 0 || (n > 0 && !item.address)) {
            record_violation("graph data array with " + std::to_string(n) + " entries refused");
            return kRefused;
          }
        }
        break;
      case zav::TAG_ATTRIBUTE_LIST: {
        const int16_t n = item.value.small.count;
        if (n < 0 || n % 2 != 0 || (n > 0 && !item.address)) {
          record_violation("graph attribute list with " + std::to_string(n) + " items refused");
          return kRefused;
        }
        const auto* pairs = static_cast<const zav::ObjectItem*>(item.address);
        for (int16_t p = 0; p < n; p += 2)
          if (pairs[p].tag != zav::TAG_ATTR_NAME || pairs[p + 1].tag != zav::TAG_ATTR_VALUE) {
            record_violation("graph attribute list item " + std::to_string(p) + " is no name/value pair");
            return kRefused;
          }
        break;
      }
      case zav::TAG_ATTR_NAME:
        if (k + 1 < count && items[k + 1].tag == zav::TAG_ATTR_VALUE) ++k;
        break;
      default: break;
    }
  }
  const std::string_view label_chars = label ? item_chars(*label) : std::string_view();
  const std::string_view template_chars = template_name ? item_chars(*template_name) : std::string_view();
  if (at_once) {
    list_graph_at_once(label_chars.empty() && name ? item_chars(*name) : label_chars, template_chars);
    return 0;
  }
  static OutputEntry entry{std::in_place_type<GraphRecord>};
  GraphRecord& graph = std::get<GraphRecord>(entry);
  graph.message = message;
  graph.name = name ? item_chars(*name) : std::string_view();
  graph.label = label_chars;
  graph.template_name = template_chars;
  record_listed_output(entry);
  return 0;
}

int32_t record_graph(int32_t message, int64_t count, zav::ObjectItem* items) {
  if (!graphs_read()) return record_listed_graph(message, count, items, listed_at_once());
  GraphRecord graph;
  graph.message = message;
  graph.path = current_path();
  int32_t lists = 0;
  for (int64_t k = 0; k < count; ++k) {
    const zav::ObjectItem& item = items[k];
    graph.items.push_back({item.tag, item.type});
    switch (item.tag) {
      case zav::TAG_NAME: graph.name = item_text_of(item); break;
      case zav::TAG_LABEL: graph.label = item_text_of(item); break;
      case zav::TAG_SECOND_LABEL: graph.second_label = item_text_of(item); break;
      case zav::TAG_TEMPLATE: graph.template_name = item_text_of(item); break;
      case zav::TAG_DATA_OBJECTS:
        if (item.type == zav::ITEM_ARRAY) {
          if (!read_handles(item, graph.data)) return kRefused;
          take_factoids(item, graph.factoids);
        } else {
          graph.data.push_back(handle_in(item));
        }
        break;
      case zav::TAG_DATA_ARRAY:
        if (!read_handles(item, graph.data)) return kRefused;
        break;
      case zav::TAG_DATA_ITEM_A: graph.data_item_a = handle_in(item); break;
      case zav::TAG_DATA_ITEM_B: graph.data_item_b = handle_in(item); break;
      case zav::TAG_GRAPH_DATASET: {
        graph.has_data_set = true;
        graph.data_set = data_set_name(item.value.ptr);
        graph.data_set_rows = data_set_rows(item.value.ptr);
        break;
      }
      case zav::TAG_CATEGORY_COLUMN: graph.category_column = item_text_of(item); break;
      case zav::TAG_BOX_CODE: graph.box_code = item.value.i32; break;
      case zav::TAG_ATTRIBUTE_LIST:
        // The statistics list goes first, the dynamics list second.
        if (!read_list(item, lists++ == 0 ? graph.statistics : graph.dynamics)) return kRefused;
        break;
      case zav::TAG_ATTR_NAME:
        if (k + 1 < count && items[k + 1].tag == zav::TAG_ATTR_VALUE) {
          graph.items.push_back({items[k + 1].tag, items[k + 1].type});
          graph.inline_pairs.push_back({item_text_of(item), item_value_of(items[k + 1])});
          ++k;
        }
        break;
      default: break;
    }
  }
  if (graph_drawer) graph.files = graph_drawer(graph);
  record_output(std::move(graph));
  return 0;
}

int32_t emit_graph_method(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  return record_graph(zav::MSG_EMIT_GRAPH, count, items);
}

int32_t emit_box_graph_method(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  return record_graph(zav::MSG_EMIT_BOX_GRAPH, count, items);
}

// The graphs of most steps: nothing reads them and nothing waits before
// them, so only their line goes to the listing, at once. That moves texts
// and checks counts, no floating point, so it runs outside the service
// guard (a step emits two graphs for each analysis of each BY group);
// every other graph goes to the method.
template <int32_t Message>
int32_t emit_listed_at_once(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items,
                            const platform::BoundMethod* method) {
  if (graphs_read() || !listed_at_once()) return platform::call_method(method, object, count, items);
  return record_listed_graph(Message, count, items, true);
}

}  // namespace

void set_graph_drawer(GraphDrawer drawer) { graph_drawer = drawer; }

void install_graph_capture(zav::ObjectClass* manager_class) {
  platform::add_method(manager_class, zav::MSG_EMIT_GRAPH, &emit_graph_method, nullptr,
                       &emit_listed_at_once<zav::MSG_EMIT_GRAPH>);
  platform::add_method(manager_class, zav::MSG_EMIT_BOX_GRAPH, &emit_box_graph_method, nullptr,
                       &emit_listed_at_once<zav::MSG_EMIT_BOX_GRAPH>);
}

std::vector<const GraphRecord*> step_graphs(int32_t step_number) {
  std::vector<const GraphRecord*> graphs;
  const StepRecording& rec = step_recording(step_number);
  for (const auto* entries : {&rec.kept, &rec.outputs})
    for (const OutputEntry& e : *entries)
      if (const auto* g = std::get_if<GraphRecord>(&e)) graphs.push_back(g);
  return graphs;
}

}  // namespace platform::output
