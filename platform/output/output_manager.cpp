// The output root and the step's output manager: the root makes the
// manager, and the manager makes data (table) objects and factoids, opens
// output groups and outputs (output_groups.cpp), keeps the title lines,
// adds notes, counts "DS" scopes and answers whether graphics are on. Here
// the output system's object classes are defined with their messages, and
// every object's release is answered.
#include <malloc.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host_api.h"
#include "output/graph_capture.h"
#include "output/output_internal.h"
#include "output/reference_datasets.h"

namespace platform::output::internal {

std::vector<std::string> title_lines() {
  std::vector<std::string> lines;
  for (const auto& [line, text] : recorder().titles) {
    if (line < 1) continue;
    if (lines.size() < static_cast<size_t>(line)) lines.resize(static_cast<size_t>(line));
    lines[static_cast<size_t>(line) - 1] = text;
  }
  return lines;
}

namespace {

// ---- root

int32_t root_create(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (tag_text(count, items, zav::TAG_CLASS_NAME) != "manager") return kRefused;
  Object* manager = make_object(Kind::manager, recorder().manager_class);
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), manager);
  return 0;
}

// ---- manager

// The items MSG_CREATE_OBJECT reads, each the first of its tag, found in
// one pass: a step makes the graph data objects of each analysis of each
// BY group anew.
struct CreateItems {
  const zav::ObjectItem *class_name = nullptr, *name = nullptr, *label = nullptr, *result = nullptr;
  bool label_before_name = false;
};

CreateItems create_items(int64_t count, zav::ObjectItem* items) {
  CreateItems found;
  const auto first = [](const zav::ObjectItem*& slot, const zav::ObjectItem& item) {
    if (!slot) slot = &item;
  };
  for (int64_t k = 0; k < count; ++k) {
    const zav::ObjectItem& item = items[k];
    switch (item.tag) {
      case zav::TAG_CLASS_NAME: first(found.class_name, item); break;
      case zav::TAG_NAME: first(found.name, item); break;
      case zav::TAG_LABEL:
        if (!found.label) found.label_before_name = !found.name;
        first(found.label, item);
        break;
      case zav::TAG_RESULT: first(found.result, item); break;
      default: break;
    }
  }
  found.label_before_name = found.label_before_name && found.name;
  return found;
}

// The definition of a new data object from its items.
void define_table(DefinedTable& def, const CreateItems& found) {
  def.class_name = "data";
  if (found.name) assign_item_text(def.name, *found.name);
  if (found.label) assign_item_text(def.label, *found.label);
  def.label_before_name = found.label_before_name;
}

int32_t manager_create(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  const CreateItems found = create_items(count, items);
  const std::string_view class_name = found.class_name ? item_chars(*found.class_name) : std::string_view();
  if (class_name == "factoid") return create_factoid(count, items);
  if (class_name != "data") return kRefused;
  Recorder& r = recorder();
  StepRecording& rec = recording();
  // A definition let go is as a new one (see let_go): the object's is made
  // in its place, and made new again when memory runs out on the way.
  DefinedTable fresh;
  const bool reused = !r.free_definitions.empty();
  DefinedTable& def = reused ? rec.definitions[static_cast<size_t>(r.free_definitions.back())] : fresh;
  Object* object = nullptr;
  try {
    define_table(def, found);
    object = make_object(Kind::data, r.data_class, name_number(def.name));
  } catch (...) {
    if (reused) def = DefinedTable();
    throw;
  }
  // Whole, and tracked, once its definition is recorded: memory may run out
  // before, and the step's end must not describe it without one.
  object->tracked = false;
  if (reused) {
    object->definition = r.free_definitions.back();
    r.free_definitions.pop_back();
  } else {
    rec.definitions.push_back(std::move(fresh));
    object->definition = static_cast<int32_t>(rec.definitions.size() - 1);
  }
  object->tracked = true;
  set_result(const_cast<zav::ObjectItem*>(found.result), object);
  return 0;
}

int32_t manager_set_title(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  TitleEvent event;
  auto& titles = recorder().titles;
  if (const zav::ObjectItem* clear = find_tag(count, items, zav::TAG_CLEAR_LINE)) {
    event.clear = true;
    event.line = clear->value.i32;
    titles.erase(titles.lower_bound(event.line), titles.end());
  } else {
    event.line = tag_int(count, items, zav::TAG_LINE, 0);
    event.text = tag_text(count, items, zav::TAG_TEXT);
    event.main_title = tag_int(count, items, zav::TAG_MAIN_TITLE, 0) != 0;
    event.subtitle = tag_int(count, items, zav::TAG_SUBTITLE, 0) != 0;
    event.update_mode = tag_int(count, items, zav::TAG_UPDATE_MODE, 0);
    event.heading_style = tag_int(count, items, zav::TAG_HEADING_STYLE, 0);
    if (event.line < 1) return kRefused;
    titles[event.line] = event.text;
  }
  recorder().instance_titles.forget();
  if (recorder().keep) recording().titles.push_back(event);
  return 0;
}

int32_t manager_end_titles(zav::HostObject*, void*, int64_t, zav::ObjectItem*) { return 0; }

int32_t manager_add_note(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  record_output(NoteRecord{tag_text(count, items, zav::TAG_NAME), tag_text(count, items, zav::TAG_TEXT), current_path(), {},
                           recorder().instance_titles.get(title_lines)});
  return 0;
}

int32_t manager_scope(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (count > 0 && find_tag(count, items, zav::TAG_SCOPE_NAME)) {
    ++recorder().scope_depth;
  } else if (recorder().scope_depth > 0) {
    --recorder().scope_depth;
  }
  return 0;
}

int32_t manager_attribute(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (count < 1 || items[0].tag != zav::TAG_GRAPHICS_ENABLED) return kRefused;
  items[0].value.small.truth = recorder().graphics ? 1 : 0;
  return 0;
}

// ---- release

int32_t release_entry(zav::HostObject* object, void*, int64_t, zav::ObjectItem*) {
  Object* o = as_object(object);
  if (o->kind == Kind::root) return 0;
  if (o->released) {
    violation("host object released twice");
    return kRefused;
  }
  o->released = true;
  o->tracked = false;
  if (o->kind == Kind::group) {
    auto& path = recorder().path;
    const auto open = std::find_if(path.begin(), path.end(), [o](const auto& p) { return p.group == o; });
    if (open != path.end()) {
      const int64_t opened_at = open->opened_at;
      const ByGroup by = std::move(open->by);
      path.erase(open);
      // Outputs of the group not yet written (a table still open) stay.
      release_group_outputs(opened_at, by);
    }
    recorder().instance_path.forget();
    if (o->group >= 0)
      recording().groups[static_cast<size_t>(o->group)].closed_at =
          next_output_number(recording());
  }
  if (o->kind == Kind::data) definition_of(o).released = true;
  // Nothing reads a released table's columns, rows or facts again (graphs
  // name it by its name): only its state stays, to answer a second release.
  if (o->kind == Kind::data) let_go(o);
  if (o->kind != Kind::manager) done_with(o);
  return 0;
}

void get_output_root(zav::HostObject** slot, int32_t) { *slot = &recorder().root.header; }

void define_classes() {
  Recorder& r = recorder();
  // Graph data objects are let go as their output groups close, and the
  // next group's take the same memory again: the allocator keeps up to
  // 64 MiB free at the top of its heap for them instead of handing it back
  // to the system after each group (each return flushes every core's page
  // tables, and each new page is then faulted in again). Blocks up to
  // 32 MiB come from that heap too, not from maps of their own.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Creating an object, a scope and the ends of a data object's columns
  // and of the object move texts, integers and pointers only (a data
  // object of graph data is created and ended for each analysis of each BY
  // group): they run outside the service guard.
  r.root_class = platform::define_class("qrx.root");
  platform::add_method(r.root_class, zav::MSG_CREATE_OBJECT, &root_create, nullptr);
  platform::set_release_entry(r.root_class, &release_entry, nullptr);
  r.root.header.object_class = r.root_class;
  r.root.kind = Kind::root;

  r.manager_class = platform::define_class("qrx.manager");
  platform::add_method(r.manager_class, zav::MSG_CREATE_OBJECT, &manager_create, nullptr,
                       &platform::without_guard<&manager_create>);
  platform::add_method(r.manager_class, zav::MSG_OPEN_GROUP, &manager_open_group, nullptr);
  platform::add_method(r.manager_class, zav::MSG_SET_TITLE, &manager_set_title, nullptr);
  platform::add_method(r.manager_class, zav::MSG_END_TITLES, &manager_end_titles, nullptr);
  platform::add_method(r.manager_class, zav::MSG_OPEN_OUTPUT, &manager_open_output, nullptr);
  platform::add_method(r.manager_class, zav::MSG_CLOSE_OUTPUT, &manager_close_output, nullptr);
  platform::add_method(r.manager_class, zav::MSG_ADD_NOTE, &manager_add_note, nullptr);
  platform::add_method(r.manager_class, zav::MSG_SCOPE, &manager_scope, nullptr, &platform::without_guard<&manager_scope>);
  platform::set_attribute_entry(r.manager_class, &manager_attribute, nullptr);
  platform::set_release_entry(r.manager_class, &release_entry, nullptr);

  r.data_class = platform::define_class("qrx.data");
  platform::add_method(r.data_class, zav::MSG_ADD_COLUMN, &data_add_column, &r, &data_add_column_unguarded);
  platform::add_method(r.data_class, zav::MSG_SET_DYNAMIC, &data_set_dynamic, nullptr);
  platform::add_method(r.data_class, zav::MSG_END_COLUMNS, &data_end_columns, nullptr,
                       &platform::without_guard<&data_end_columns>);
  platform::add_method(r.data_class, zav::MSG_SET_COLUMN_FORMAT, &data_set_column_format, nullptr);
  platform::add_method(r.data_class, zav::MSG_ADD_ROW, &data_add_row, &r, &data_add_row_unguarded);
  platform::add_method(r.data_class, zav::MSG_END_OBJECT, &data_end_object, nullptr,
                       &platform::without_guard<&data_end_object>);
  platform::add_method(r.data_class, zav::MSG_ADD_FACT, &data_add_fact, nullptr);
  platform::add_method(r.data_class, zav::MSG_GET_FACT, &data_get_fact, nullptr);
  platform::set_release_entry(r.data_class, &release_entry, nullptr);

  r.group_class = platform::define_class("qrx.group");
  platform::set_release_entry(r.group_class, &release_entry, nullptr);
  r.opened_class = platform::define_class("qrx.output");
  platform::set_release_entry(r.opened_class, &release_entry, nullptr);

  r.factoid_class = platform::define_class("qrx.factoid");
  platform::add_method(r.factoid_class, zav::MSG_ADD_FACT, &factoid_add_fact, nullptr);
  platform::add_method(r.factoid_class, zav::MSG_SET_DYNAMIC, &factoid_set_dynamic, nullptr);
  platform::add_method(r.factoid_class, zav::MSG_END_OBJECT, &factoid_end_object, nullptr);
  platform::set_release_entry(r.factoid_class, &release_entry, nullptr);

  platform::add_log_listener(&note_failed_group);

  install_graph_capture(r.manager_class);
  install_reference_datasets(r.manager_class);

  platform::install<platform::service::host_get_output_root>(&get_output_root);

  platform::add_step_hook({"output", &start_step_recording, &finish_step_recording});
}

const platform::ServiceRegistrar registrar(&define_classes);

}  // namespace

}  // namespace platform::output::internal

namespace platform::output {

zav::ObjectClass* output_root_class() { return internal::recorder().root_class; }
zav::ObjectClass* output_manager_class() { return internal::recorder().manager_class; }
zav::ObjectClass* data_object_class() { return internal::recorder().data_class; }

}  // namespace platform::output
