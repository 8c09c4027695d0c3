// A reference level given as text: zlev's check and the ordering compare
// the same text (left-justified unless the variable keeps leading blanks,
// the whole text however long), so a text zlev accepts is resolved to its
// level, and a text that names no level is refused by zlev with (172, 394)
// before the ordering would end the step.
#include <gtest/gtest.h>

#include <string>

#include "common/step_run.h"
#include "modelling/fit_harness.h"
#include "zav/host_records.h"

namespace {

using zav_test::FitRequest;
using zav_test::FitResult;
using zav_test::run_levelization;

struct ReferenceCase {
  const char* what;
  const char* reference_text;
  std::int32_t format_width;  // -1: the variable's length
  bool blank_level;           // blank values form a level
  std::int32_t status;        // what zlev returns
  std::int32_t reference;     // the resolved level (status 0)
};

TEST(ReferenceLevelText, ZlevAndTheOrderingCompareTheSameText) {
  // Levels in raw (ORDER I) order: the blank level when there is one, then
  // ash, elm, oak.
  const ReferenceCase cases[] = {
      {"plain", "elm", -1, false, 0, 1},
      {"leading blanks", "  elm", -1, false, 0, 1},
      {"leading and trailing blanks", " oak  ", -1, false, 0, 2},
      {"the first level", "ash", -1, false, 0, 0},
      {"longer than the level width", "elmwood", 3, false, 2, 0},
      {"no such level", "pine", -1, false, 2, 0},
      {"blanks, no blank level", "   ", -1, false, 2, 0},
      {"blanks name the blank level", "  ", -1, true, 0, 0},
      {"leading blanks with a blank level", "  elm", -1, true, 0, 2},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest r;
    r.csv = c.blank_level ? "y,t\n1,oak\n2,elm\n3,ash\n4,\n5,elm\n" : "y,t\n1,oak\n2,elm\n3,ash\n4,oak\n5,elm\n";
    r.model = "y = t";
    r.classes = {"t"};
    r.class_options["T"].order = 'I';
    r.class_options["T"].reference = -3;
    r.class_options["T"].reference_text = c.reference_text;
    r.class_options["T"].format_width = c.format_width;
    r.class_options["T"].missing_is_level = c.blank_level ? 1 : 0;
    const FitResult result = run_levelization(r);
    // The step is never ended by the ordering.
    EXPECT_EQ(result.step.return_code, 0);
    EXPECT_FALSE(result.step.ended_by_end_step);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(step_test::log_has(result.step, zav::CATALOG_MODEL_LEVELS, 394), c.status == 2);
    if (c.status == 0) {
      EXPECT_EQ(result.spec_return_code, 0);
      EXPECT_EQ(result.classes.at("T").reference, c.reference);
    } else {
      EXPECT_EQ(result.spec_return_code, zav::RC_GROUP_ERROR);
      EXPECT_TRUE(result.classes.at("T").levels.empty());
    }
  }
}

}  // namespace
