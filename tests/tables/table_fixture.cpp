// The table test fixture: a module bound to the stand-in host, a fake
// variable descriptor service, and steps that run a test body.
#include "tables/table_fixture.h"

#include <cstring>

#include "host/host_services.h"
#include "output/output_system.h"
#include "host/module_entry.h"
#include "host/object_messages.h"

namespace table_test {

namespace {

std::function<void(BorvaState*)>* running_body = nullptr;
BorvaState* running_state = nullptr;

zav::VariableInfo variable_infos[std::size(kVariableNames)];

// The host's own service, for the steps that read a real data set.
platform::service::host_get_variable_info::Entry host_variable_info = nullptr;

// The fixture's states have no data set: their variables are the names
// above. Steps with a data set go to the host's service.
int32_t fake_variable_info(zav::DatasetHandle* dataset, int32_t number, zav::VariableInfo** slot) {
  if (dataset) return host_variable_info(dataset, number, slot);
  if (number < 0 || number >= static_cast<int32_t>(std::size(kVariableNames))) return -1;
  zav::VariableInfo& info = variable_infos[number];
  info.name = kVariableNames[number];
  info.name_length = static_cast<int16_t>(std::strlen(kVariableNames[number]));
  info.type = zav::VARIABLE_NUMERIC;
  *slot = &info;
  return 0;
}

// The step handler of the test procedure: creates the output manager as
// the step's set-up would, runs the body, ends the step.
void test_main(void*, void*, void*, void*) {
  BorvaState* state = running_state;
  host_get_output_root(reinterpret_cast<zav::HostObject**>(&state->output_root), 0);
  zav::ObjectItem create[3] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "manager", 7),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
  };
  zav::send_message(reinterpret_cast<zav::HostObject*>(state->output_root), nullptr, zav::MSG_CREATE_OBJECT, 3,
                    create);
  state->output_manager = reinterpret_cast<decltype(state->output_manager)>(create[2].value.ptr);
  (*running_body)(state);
  for (int32_t slot = 0; slot < state->table_count; ++slot)
    if (state->table_objects[slot]) zav::release_object(reinterpret_cast<zav::HostObject*>(state->table_objects[slot]));
  zav::release_object(reinterpret_cast<zav::HostObject*>(state->output_manager));
  host_end_step(state->return_code, 0);
}

const zav::ProcedureDescriptor& test_procedure() {
  static zav::ProcedureDescriptor descriptor = [] {
    zav::ProcedureDescriptor d{};
    std::memcpy(d.module_name, "tabletst", 8);
    d.main_handler = &test_main;
    return d;
  }();
  return descriptor;
}

void bind_once() {
  static const bool bound = [] {
    platform::bind_module(&mcn_main, nullptr);
    host_variable_info = platform::installed_entry<platform::service::host_get_variable_info>();
    platform::install<platform::service::host_get_variable_info>(&fake_variable_info);
    return true;
  }();
  (void)bound;
}

}  // namespace

TableFixture::TableFixture(bool paired, int32_t analyses)
    : state_(std::make_unique<BorvaState>()),
      acc_main_(static_cast<size_t>(analyses)),
      acc_ratio_(static_cast<size_t>(analyses)),
      results_(static_cast<size_t>(analyses)) {
  bind_once();
  BorvaState* s = state_.get();
  std::memset(s, 0, sizeof *s);
  s->analysis_kind = paired ? KIND_PAIRED : KIND_ONE_SAMPLE;
  s->alpha = 0.05;
  s->ci_equal_tailed = 1;
  s->analysis_count = analyses;
  s->freq_variable = s->weight_variable = s->summary_type_variable = -1;
  // The capacities of set-up: 0: 66; 6 to 10: 33; 11: 5; paired 2: 33, 3: 68, 4: 68.
  int32_t capacity[ROW_CELL_COUNT] = {66, 0, 0, 0, 0, 0, 33, 33, 33, 33, 33, 5};
  if (paired) {
    capacity[2] = 33;
    capacity[3] = 68;
    capacity[4] = 68;
  }
  cells_.resize(ROW_CELL_COUNT);
  for (int k = 0; k < ROW_CELL_COUNT; ++k) {
    s->row_cell_capacity[k] = capacity[k];
    if (capacity[k] > 0) {
      cells_[k].assign(static_cast<size_t>(capacity[k]), '\0');
      s->row_cells[k] = cells_[k].data();
    }
  }
  s->variable_numbers = variable_numbers_;
  s->variable_name_width = 10;
  s->acc_main = acc_main_.data();
  s->results = results_.data();
  if (paired) {
    s->acc_ratio = acc_ratio_.data();
    s->pair_name_width = 11;
    for (int32_t i = 0; i < analyses; ++i) {
      acc_main_[static_cast<size_t>(i)].variable = 2;
      acc_main_[static_cast<size_t>(i)].second_variable = 3;
    }
  }
}

TableFixture::~TableFixture() = default;

platform::StepResult TableFixture::run(const std::function<void(BorvaState*)>& body, bool strict) {
  std::function<void(BorvaState*)> copy = body;
  running_body = &copy;
  running_state = state_.get();
  platform::StepRequest request;
  request.procedure = "TABLETST";
  request.strict = strict;
  request.graphics = false;
  // The fixture's records and cells live in test memory, not in host
  // blocks: every bound cell counts as inside its block.
  zav::output::set_cell_checker([](const void*, std::size_t) { return true; });
  last_ = platform::run_step(test_procedure(), request);
  zav::output::set_cell_checker(nullptr);
  running_body = nullptr;
  running_state = nullptr;
  return last_;
}

const zav::output::StepRecording& TableFixture::recording() const {
  return zav::output::step_recording(last_.step_number);
}

}  // namespace table_test
