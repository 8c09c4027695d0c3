// The table test fixture: a fake variable descriptor service and steps that
// run a test body (see table_fixture.h).
#include "tables/table_fixture.h"

#include <cstring>

#include "common/step_run.h"
#include "host/host_services.h"
#include "output/output_system.h"
#include "host/object_messages.h"

using namespace zav;

namespace table_test {

namespace {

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

void bind_once() {
  static const bool bound = [] {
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
  BorvaState* state = state_.get();
  // The fixture's records and cells live in test memory, not in host
  // blocks: every bound cell counts as inside its block.
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  // The step creates the output manager as the step's set-up would, runs
  // the body, releases the tables the body defined and ends the step.
  last_ = step_test::run_as_step(
      [&] {
        host_get_output_root(reinterpret_cast<zav::HostObject**>(&state->output_root), 0);
        state->output_manager = reinterpret_cast<decltype(state->output_manager)>(step_test::create_output_manager());
        body(state);
        for (int32_t slot = 0; slot < state->table_count; ++slot)
          if (state->table_objects[slot])
            zav::release_object(reinterpret_cast<zav::HostObject*>(state->table_objects[slot]));
        zav::release_object(reinterpret_cast<zav::HostObject*>(state->output_manager));
        host_end_step(state->return_code, 0);
      },
      {.strict = strict, .graphics = false});
  platform::output::set_cell_checker(nullptr);
  return last_;
}

const platform::output::StepRecording& TableFixture::recording() const {
  return platform::output::step_recording(last_.step_number);
}

}  // namespace table_test
