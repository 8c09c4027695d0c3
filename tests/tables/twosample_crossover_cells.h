// Test support for the two-sample and crossover tables: the row cells at
// the capacities set-up gives these designs, every accumulator array, the
// CLASS and treatment texts, hung on a TableFixture's state.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tables/table_fixture.h"

using namespace zav;

namespace table_test {

// Fills a fixture's state for the two-sample and crossover designs by pointing its raw fields at
// storage held here. The constructor sizes the row cells for the design, replaces the accumulator
// arrays while keeping the main records, then hangs default class and treatment texts, which the
// two setters can replace later. The state keeps bare pointers into this object, so it must stay
// alive for as long as a body runs on that state. The analysis count has to be final beforehand,
// because it fixes the length of each array.
class DesignCells {
 public:
  // kind: KIND_TWO_SAMPLE or KIND_CROSSOVER.
  DesignCells(BorvaState* s, int32_t kind) : state_(s) {
    s->analysis_kind = kind;
    const int32_t n = s->analysis_count;
    // 0: 66; 6 to 10: 33; 11: 5; two-sample 2, 3, 5: 257; crossover 2: 257, 3: 66, 4: 68, 5: 257.
    int32_t capacity[ROW_CELL_COUNT] = {66, 0, 257, 257, 0, 257, 33, 33, 33, 33, 33, 5};
    if (kind == KIND_CROSSOVER) {
      capacity[3] = 66;
      capacity[4] = 68;
    }
    cells_.resize(ROW_CELL_COUNT);
    for (int k = 0; k < ROW_CELL_COUNT; ++k) {
      s->row_cell_capacity[k] = capacity[k];
      // A zero capacity, as for cell 1, still gets one byte of storage, but the state sees a null
      // pointer for it.
      cells_[k].assign(static_cast<size_t>(capacity[k] > 0 ? capacity[k] : 1), '\0');
      s->row_cells[k] = capacity[k] > 0 ? cells_[k].data() : nullptr;
    }
    arrays_.resize(ACCUMULATOR_SLOT_COUNT);
    for (int32_t slot = 0; slot < ACCUMULATOR_SLOT_COUNT; ++slot) {
      arrays_[slot].assign(static_cast<size_t>(n), AnalysisAccumulator{});
      if (slot == ACC_MAIN) {
        // Read before the slot is rebound below, so the records come from the array the fixture
        // supplied.
        for (int32_t i = 0; i < n; ++i) arrays_[slot][i] = s->acc_main[i];
      }
      accumulator_slot(s, slot) = arrays_[slot].data();
    }
    for (int32_t i = 0; i < n; ++i) {
      s->acc_main[i].variable = 2;          // "before"
      s->acc_main[i].second_variable = 3;   // "after"
    }
    set_class("group", "control", "treated");
    set_treatments("TrtA", "TreatB", "A", "B");
  }

  void set_class(const std::string& name, const char* level1, const char* level2) {
    class_name_ = name;
    state_->class_name = class_name_.data();
    state_->class_name_length = static_cast<int32_t>(class_name_.size());
    state_->class_label[0] = copy(class_labels_[0], level1);
    state_->class_label[1] = copy(class_labels_[1], level2);
  }

  void set_treatments(const std::string& first, const std::string& second, const char* label1, const char* label2) {
    treatment_names_[0] = first;
    treatment_names_[1] = second;
    for (int k = 0; k < 2; ++k) {
      state_->treatment_name[k] = treatment_names_[k].data();
      state_->treatment_name_length[k] = static_cast<int32_t>(treatment_names_[k].size());
    }
    state_->treatment_label[0] = copy(treatment_labels_[0], label1);
    state_->treatment_label[1] = copy(treatment_labels_[1], label2);
  }

 private:
  // Copies the terminating null too, so "A" takes two bytes and strlen works on the result. A null
  // text gives a null pointer and leaves the buffer as it was.
  static char* copy(std::vector<char>& buffer, const char* text) {
    if (!text) return nullptr;
    buffer.assign(text, text + std::strlen(text) + 1);
    return buffer.data();
  }

  BorvaState* state_;
  std::vector<std::vector<char>> cells_;
  std::vector<std::vector<AnalysisAccumulator>> arrays_;
  std::string class_name_;
  std::vector<char> class_labels_[2];
  std::string treatment_names_[2];
  std::vector<char> treatment_labels_[2];
};

}  // namespace table_test
