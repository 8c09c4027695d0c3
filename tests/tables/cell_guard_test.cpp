// The row cells' writers refuse a cell number outside the step's row cells:
// nothing is written, the other cells keep their text, the log names the
// check with its file and line, and the step ends with a system error.
#include <gtest/gtest.h>

#include <string>

#include "common/step_run.h"
#include "module_messages.h"
#include "tables/table_fixture.h"
#include "tables/table_protocol.h"

namespace {

using table_test::TableFixture;
using zav::tables::append_to_cell;
using zav::tables::set_cell_message;
using zav::tables::set_cell_text;

TEST(RowCellGuard, CellOutsideTheRowCellsFailsTheStepCleanly) {
  struct Case {
    const char* what;
    void (*write)(BorvaState* state, int32_t cell);
  };
  const Case cases[] = {
      {"text", [](BorvaState* s, int32_t cell) { set_cell_text(s, cell, "x", 1); }},
      {"message", [](BorvaState* s, int32_t cell) { set_cell_message(s, cell, msg::TEXT_RATIO); }},
      {"append",
       [](BorvaState* s, int32_t cell) {
         int32_t used = 0;
         append_to_cell(s, cell, &used, "x", 1);
       }},
  };
  for (const Case& c : cases) {
    for (const int32_t cell : {-1, static_cast<int32_t>(ROW_CELL_COUNT)}) {
      SCOPED_TRACE(std::string(c.what) + " into cell " + std::to_string(cell));
      TableFixture fixture(true);
      BorvaState* s = fixture.state();
      set_cell_text(s, 2, "kept", 4);
      const platform::StepResult r = fixture.run([&](BorvaState* st) { c.write(st, cell); });
      EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
      EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED,
                                     "table_protocol.cpp, line "));
      EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED,
                                     "ZAV_NEVER(cell < 0 || cell >= ROW_CELL_COUNT)"));
      EXPECT_EQ(std::string(s->row_cells[2], 4), "kept");
    }
  }
}

}  // namespace
