// The procedure's step handler: prepares the parse record and the step
// record, runs the set-up in its fixed order, walks the BY groups with every
// analysis computed and written out (one output group per analysis, or
// table-major under NOBYVAR), releases every object and buffer the step
// made, and ends the step with its return code.
#include <cstring>

#include "graphs/graph_output.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "procedure/borva_state.h"
#include "procedure/group_analysis.h"
#include "procedure/pair_lists.h"
#include "procedure/parse_state.h"
#include "procedure/setup_analysis.h"
#include "procedure/step_driver.h"
#include "procedure/step_support.h"
#include "tables/table_output.h"
#include "module_messages.h"
#include "zav/verify.h"

namespace zav {

namespace {

void release_tables(BorvaState* s) {
  for (int32_t j = 0; j < s->table_count && j < TABLE_SLOT_COUNT; ++j) {
    if (table_slot_admitted(s, j) && s->table_objects[j] != nullptr) release_object(s->table_objects[j]);
    s->table_objects[j] = nullptr;
  }
}

// Copies `length` bytes of `text` into `cell` at `offset`, never past the
// cell's `capacity`; returns the new offset.
int32_t put_text(char* cell, int32_t capacity, int32_t offset, const char* text, int32_t length) {
  ZAV_ASSERT(offset >= 0 && offset <= capacity);
  if (length < 0) length = 0;
  if (offset + length > capacity) length = capacity - offset;
  if (length > 0) std::memcpy(cell + offset, text, static_cast<size_t>(length));
  return offset + (length > 0 ? length : 0);
}

// Fills row cell k with blanks to its capacity.
char* blank_cell(BorvaState* s, int32_t k) {
  ZAV_ASSERT(k >= 0 && k < ROW_CELL_COUNT && s->row_cells[k] != nullptr);
  std::memset(s->row_cells[k], ' ', static_cast<size_t>(s->row_cell_capacity[k]));
  return s->row_cells[k];
}

struct GroupTexts {
  const char* name;
  int32_t name_length;
  const char* label;
  int32_t label_length;
  TextHandle heading;
};

// Name, label and heading of analysis i's output group.
GroupTexts group_texts(BorvaState* s, int32_t i) {
  GroupTexts g{};
  if (s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_TWO_SAMPLE) {
    const VariableInfo* info = variable_info(s, s->variable_numbers[i]);
    g.name = info->name;
    g.name_length = info->name_length;
    g.label = info->label;
    g.label_length = info->label_length > 0 ? info->label_length : 0;
    g.heading = g.label_length == 0 ? text_from_message(msg::HEADING_NAME, g.name_length, g.name)
                                    : text_from_message(msg::HEADING_NAME_LABEL, g.name_length, g.name,
                                                        g.label_length, g.label);
    return g;
  }
  const VariableInfo* first = variable_info(s, s->acc_main[i].variable);
  const VariableInfo* second = variable_info(s, s->acc_main[i].second_variable);
  const bool crossover = s->analysis_kind == KIND_CROSSOVER;
  // Each name goes into its own cell first, bounded by the cell.
  char* a_cell = blank_cell(s, CELL_LEAD);
  const int32_t a = put_text(a_cell, s->row_cell_capacity[CELL_LEAD], 0, first->name, first->name_length);
  char* b_cell = blank_cell(s, CELL_SECOND);
  const int32_t b = put_text(b_cell, s->row_cell_capacity[CELL_SECOND], 0, second->name, second->name_length);

  char* name = blank_cell(s, CELL_PAIR);
  int32_t n = put_text(name, s->row_cell_capacity[CELL_PAIR], 0, a_cell, a);
  n = put_text(name, s->row_cell_capacity[CELL_PAIR], n, "_", 1);
  n = put_text(name, s->row_cell_capacity[CELL_PAIR], n, b_cell, b);

  const char* separator = crossover ? ", " : (s->ratio ? " / " : " - ");
  char* label = blank_cell(s, CELL_PAIR_LABEL);
  const int32_t label_capacity = s->row_cell_capacity[CELL_PAIR_LABEL];
  int32_t l = put_text(label, label_capacity, 0, a_cell, a);
  l = put_text(label, label_capacity, l, separator, static_cast<int32_t>(std::strlen(separator)));
  l = put_text(label, label_capacity, l, b_cell, b);

  g.name = name;
  g.name_length = n;
  g.label = label;
  g.label_length = l;
  const MessageId<'n'> message =
      crossover ? msg::HEADING_CROSSOVER : (s->ratio ? msg::HEADING_PAIR_RATIO : msg::HEADING_PAIR);
  g.heading = text_from_message(message, l, label);
  return g;
}

// The text handles of an analysis's output group (name, label, heading).
struct GroupHandles {
  TextHandle name;
  TextHandle label;
  TextHandle heading;
};

// The group handles of the step's single-variable analyses, made in the
// first BY group and used in every later one: they come from the
// variable's descriptor, which stays the same for the step, and the host
// owns every text handle. The first kKeptGroups analyses are kept; a pair's
// texts are built in the row cells each time.
constexpr int32_t kKeptGroups = 128;
struct KeptGroups {
  GroupHandles handles[kKeptGroups];
  bool made[kKeptGroups] = {};
};

GroupHandles group_handles(BorvaState* s, int32_t i, KeptGroups* kept) {
  const bool single = s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_TWO_SAMPLE;
  const bool keep = single && i >= 0 && i < kKeptGroups;
  if (keep && kept->made[i]) return kept->handles[i];
  const GroupTexts g = group_texts(s, i);
  const GroupHandles h{host_text_from_chars(g.name, g.name_length), host_text_from_chars(g.label, g.label_length),
                       g.heading};
  if (keep) {
    kept->handles[i] = h;
    kept->made[i] = true;
  }
  return h;
}

// Opens the output group of analysis i and writes its headings.
void open_analysis_group(BorvaState* s, int32_t i, KeptGroups* kept) {
  const GroupHandles g = group_handles(s, i, kept);
  ObjectItem open[4] = {
      make_item(TAG_RESULT, ITEM_OBJECT),
      item_bool(TAG_GROUP_OPTION, false),
      item_text(TAG_NAME, g.name),
      item_text(TAG_LABEL, g.label),
  };
  const int32_t status = send_message(s->output_manager, nullptr, MSG_OPEN_GROUP, 4, open);
  // A group the host refused would leave the analysis's output nowhere.
  if (status < 0) end_step_with_system_error(s, status);
  s->group_object = static_cast<HostObject*>(open[0].value.ptr);

  ObjectItem clear[2] = {make_item(TAG_NONE, 0), item_int(TAG_CLEAR_LINE, 3)};
  send_message(s->output_manager, nullptr, MSG_SET_TITLE, 2, clear);

  const bool single = s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_TWO_SAMPLE;
  int32_t style = s->analysis_kind == KIND_TWO_SAMPLE ? 8 : 6;
  if (s->freq_variable != -1) ++style;
  if (s->weight_variable != -1) ++style;
  ObjectItem title[8] = {
      make_item(TAG_NONE, 0),
      item_int(TAG_LINE, 3),
      item_bool(TAG_SUBTITLE, true),
      item_int(TAG_POSITION, -1),
      item_text(TAG_TEXT, g.heading),
      item_char(TAG_JUSTIFY, 'c'),
      item_int(TAG_UPDATE_MODE, single && i == 0 ? 1 : 2),
      item_int(TAG_HEADING_STYLE, style),
  };
  send_message(s->output_manager, nullptr, MSG_SET_TITLE, 8, title);
}

// A refused analysis of a BY group raises the return code: at least 112 for
// an error, at least 4 for a warning.
void note_group_refusal(BorvaState* s, int32_t code) {
  raise_return_code(s, code < 0 ? RC_GROUP_ERROR : RC_WARNING);
}

// The tables of the default layout, defined once and again only when a later
// BY group's level or treatment labels are longer than those the columns
// were measured on.
struct DefinedTables {
  bool defined = false;
  int32_t label_length = 0;
  KeptGroups groups;
};

int32_t level_label_length(const BorvaState* s) {
  if (s->analysis_kind == KIND_TWO_SAMPLE) return s->class_label_length;
  if (s->analysis_kind == KIND_CROSSOVER) return s->treatment_label_length;
  return 0;
}

// Default layout: every analysis in its own output group.
void write_group_by_analysis(BorvaState* s, DefinedTables* tables) {
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    s->current_analysis = i;
    const int32_t code = analyze_by_group(s);
    if (code != 0) {
      note_group_refusal(s, code);
      return;
    }
    if (s->group_object != nullptr) {
      release_object(s->group_object);
      s->group_object = nullptr;
    }
    open_analysis_group(s, i, &tables->groups);
    emit_freq_weight_notes(s);
    if (i == 0 && (!tables->defined || level_label_length(s) > tables->label_length)) {
      if (tables->defined) release_tables(s);
      define_design_tables(s);
      tables->defined = true;
      tables->label_length = level_label_length(s);
    }
    for (int32_t j = 0; j < s->table_count; ++j)
      if (table_slot_admitted(s, j)) emit_table(s, j, 1, 1);
    if (s->graphics_enabled) build_graphs(s);
  }
}

// NOBYVAR layout: table-major, every table holds all analyses.
void write_group_by_table(BorvaState* s) {
  s->current_analysis = 0;
  const int32_t code = analyze_by_group(s);
  if (code != 0) {
    // The group's failure reaches the return code here as in the default
    // layout; a step whose groups all fail must not end with 0.
    note_group_refusal(s, code);
    return;
  }
  if (s->table_count > 0) release_tables(s);
  define_design_tables(s);
  emit_freq_weight_notes(s);
  const int32_t last = s->analysis_count - 1;
  for (int32_t j = 0; j < s->table_count; ++j) {
    if (!table_slot_admitted(s, j)) continue;
    for (int32_t k = 0; k <= last; ++k) {
      s->current_analysis = k;
      emit_table(s, j, k == 0 ? 1 : 0, k == last ? 1 : 0);
    }
  }
  if (s->graphics_enabled) {
    for (int32_t k = 0; k <= last; ++k) {
      s->current_analysis = k;
      build_graphs(s);
    }
  }
}

// Returns every buffer hung on the state to its allocator.
void free_state_buffers(BorvaState* s) {
  for (int32_t slot = 0; slot < ACCUMULATOR_SLOT_COUNT; ++slot) {
    free_step_block(accumulator_slot(s, slot), true);
    accumulator_slot(s, slot) = nullptr;
  }
  free_step_block(s->results, true);
  free_step_block(s->observation_values);
  release_pair_iterator(s->pair_iterator);  // also restores the VAR slot it rewrote
  s->pair_iterator = nullptr;
  free_step_block(s->class_name);
  free_step_block(s->class_raw, true);
  free_step_block(s->class_text);
  for (int32_t k = 0; k < 2; ++k) {
    free_step_block(s->class_level_text[k]);
    free_step_block(s->class_level_raw[k]);
    free_step_block(s->class_label[k]);
    free_step_block(s->treatment_name[k]);
    free_step_block(s->treatment_level_text[k]);
    free_step_block(s->treatment_level_raw[k]);
    free_step_block(s->treatment_raw[k], true);
    free_step_block(s->treatment_text[k]);
    free_step_block(s->treatment_label[k]);
  }
  for (char* cell : s->row_cells) free_step_block(cell, true);
  if (s->graph_texts[0].text != nullptr) {
    auto** blocks = reinterpret_cast<char**>(s->graph_texts[0].text);
    for (int32_t i = 0; i < s->analysis_count; ++i) free_step_block(blocks[i], true);
  }
  for (TextBuffer& text : s->graph_texts) free_step_block(text.text, true);
  for (LabelBuffer& label : s->interval_labels) free_step_block(label.text, true);
  for (double* values : s->graph_value_arrays) free_step_block(values, true);
}

}  // namespace

void release_step_resources(BorvaState* state) {
  if (state->reader != nullptr) host_reader_free(state->reader);
  state->reader = nullptr;
  release_tables(state);
  release_graph_request(state);
  // Graph data objects whose output was not closed when the step ended (a
  // closed one belongs to the host).
  if (state->graph_stats_object != nullptr) release_object(state->graph_stats_object);
  state->graph_stats_object = nullptr;
  for (HostObject*& object : state->graph_obs_objects) {
    if (object != nullptr) release_object(object);
    object = nullptr;
  }
  if (state->group_object != nullptr) release_object(state->group_object);
  state->group_object = nullptr;
  if (state->output_manager != nullptr) release_object(state->output_manager);
  state->output_manager = nullptr;
  free_state_buffers(state);
  free_step_block(state);
}

}  // namespace zav

extern "C" void borva_main(void* a, void* b, void* c, void* d) {
  using namespace zav;
  init_parse_state(a, b, c, d);
  forget_step_texts();
  HostAllocator* allocator = host_root->allocator;
  auto* state = static_cast<BorvaState*>(
      allocator->allocate(allocator, sizeof(BorvaState), ALLOC_PROCEDURE, sizeof(BorvaState)));
  if (host_condition_pending() > 0 || state == nullptr) {
    // No step record to carry the code: end the step for lack of memory.
    host_clear_condition(0);
    host_end_step(RC_OUT_OF_MEMORY, 0);
  }
  state->error_flag = 0;
  state->return_code = 0;

  setup_analysis(state);
  allocate_work_areas(state);
  check_options(state);
  bind_observation_reader(state);
  open_output_manager(state);
  setup_plot_requests(state);

  DefinedTables tables;
  for (;;) {
    const int32_t next = host_next_by_group(state->dataset);
    if (next < 0) {
      // The host could not make the next BY group ready (it has said why);
      // the groups after it were never analysed.
      raise_return_code(state, RC_SYSTEM_ERROR);
      break;
    }
    if (next == 0) break;
    if (state->variables_in_one_table) {
      write_group_by_table(state);
    } else {
      write_group_by_analysis(state, &tables);
    }
  }

  const int32_t code = state->return_code;
  release_step_resources(state);
  host_end_step(code, 0);
}
