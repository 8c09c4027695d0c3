// The host's display formats for the module's tables: every numeric column
// the module defines, in every design, has its format in
// platform/catalogs/table_templates.txt (a column missing there would fall
// back to what the column carries, and the listing would drift unseen).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/fp_traps.h"
#include "host_api.h"
#include "output/listing.h"
#include "output/output_system.h"
#include "output/table_templates.h"

namespace {

std::string example_csv(const std::string& name) {
  const char* source = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  std::ifstream in(std::string(source ? source : ".") + "/examples/" + name + ".csv");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ColumnFormats, EveryNumericColumnOfEveryDesignHasATemplateFormat) {
  platform::RunOptions options;
  for (const char* name : {"sleep", "sleep_groups", "crossover"}) {
    options.datasets[name] = example_csv(name);
    ASSERT_FALSE(options.datasets[name].empty()) << name;
  }
  // One-sample, paired, two-sample and crossover steps, with the options that
  // bring out each of their tables.
  const char* program =
      "BORVA DATA=sleep TOST(-1, 1) CI=UMPU; VAR diff; RUN;"
      "BORVA DATA=sleep DIST=LOGNORMAL; VAR drug1; RUN;"
      "BORVA DATA=sleep TOST(-1, 1); PAIRED drug2*drug1; RUN;"
      "BORVA DATA=sleep_groups COCHRAN; CLASS group; VAR extra; RUN;"
      "BORVA DATA=sleep_groups TOST(-1, 1) CI=UMPU; CLASS group; VAR extra; RUN;"
      "BORVA DATA=crossover DIST=LOGNORMAL; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;"
      "BORVA DATA=crossover TOST(-1, 1); VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;";
  const std::vector<platform::StepResult> results = platform::run_program(program, options);
  ASSERT_EQ(results.size(), 7u);
  std::set<std::string> templates;
  std::set<std::string> unformatted;
  for (const platform::StepResult& r : results) {
    EXPECT_LE(r.return_code, zav::RC_WARNING);
    for (const platform::output::OutputEntry& entry : platform::output::step_recording(r.step_number).outputs) {
      const auto* table = std::get_if<platform::output::TableInstance>(&entry);
      if (!table) continue;
      EXPECT_EQ(table->template_name.rfind("Quor.Borva.", 0), 0u) << table->template_name;
      templates.insert(table->template_name);
      for (const platform::output::ColumnRecord& c : table->columns)
        if (c.type != zav::COLUMN_CHARACTER && !platform::output::template_column_format(table->template_name, c.name))
          unformatted.insert(table->name + "." + c.name);
    }
  }
  EXPECT_GE(templates.size(), 5u);
  for (const std::string& c : unformatted) ADD_FAILURE() << "no format for column " << c;
}

}  // namespace
