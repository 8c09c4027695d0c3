// Fit-plot classification: one table of model cases (the effects' variables,
// their level counts and the request's options) with the fit style each
// gets (type, graph name, template, linear fit, default grid size) or the
// failure code; the names, labels and text lengths of the class axis and
// the grouping; a failed classification leaving the request unclassified;
// and level counts whose product does not fit in 32 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fitgraphs/fit_fixture.h"
#include "fitgraphs/fit_plot_classification.h"
#include "graphrequest/fit_plot_info.h"
#include "modelling/design/model_state.h"
#include "common/step_run.h"

using namespace zav;

namespace {

using fit_test::run_fit;
using zav_test::FitRequest;

// 60 observations: y, regressors x, x2, x3, a constant k, a weight w, and
// class variables a (3 levels), b (4), c (2), d (5), e (11), f (30), g (26)
// and h (25), each level observed.
std::string class_data() {
  std::ostringstream csv;
  csv << "y,x,x2,x3,k,w,a,b,c,d,e,f,g,h\n";
  // The moduli set the level counts, and 60 rows are enough for the largest, 30, to show each
  // level twice. For i = 31 the row is y 14.47, x 31, x2 9, x3 1, k 5, w 2, then A1, B3, C1, D1,
  // E9, F1, G5, H6.
  for (int i = 0; i < 60; ++i) {
    csv << (i * 0.37 + i % 7) << ',' << i << ',' << (i * 7) % 13 << ',' << (i * 5) % 11 << ",5," << 1 + i % 3
        << ",A" << i % 3 << ",B" << i % 4 << ",C" << i % 2 << ",D" << i % 5 << ",E" << i % 11 << ",F" << i % 30
        << ",G" << i % 26 << ",H" << i % 25 << '\n';
  }
  return csv.str();
}

// The defaults describe a plain request: combine and box lead to a method call only when true,
// whereas fit_style is written to the request in every case.
struct ClassifyOptions {
  int32_t fit_style = 0;
  bool combine = false;
  bool box = false;
  // Takes effect before the run, by naming w as the weight variable of the FitRequest, not through
  // a method of the graph request.
  bool weighted = false;
};

struct ClassifyCase {
  const char* what;
  const char* model;
  std::vector<std::string> classes;
  ClassifyOptions options;
  int32_t result;                // type or FIT_PLOT_ERR_*
  const char* graph_name;        // of the type (null for a failure)
  const char* template_name;
  // In the table this is 1 when the continuous variables enter only by themselves or crossed with
  // a class, as in a*x, and 0 when they are multiplied together (x*x, x*x2) or there are none.
  int32_t linear_fit;
  int32_t grid_intervals;        // set by the classification (0 after a failure)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClassifyCase; a failing case is then reported by its description.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.what; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

// The options are applied to the request before classify_fit_plot, as it reads them to choose the
// style. Results are copied into locals inside the callback and compared with the table row after
// the run.
TEST_P(Classify, GivesTheFitStyleOrTheFailureCode) {
  const ClassifyCase& c = GetParam();
  FitRequest r;
  r.csv = class_data();
  r.model = c.model;
  r.classes = c.classes;
  if (c.options.weighted) r.weights = {"w"};
  // The starting values of grid, linear and type differ from what the rows expect, so a callback
  // that never ran cannot pass for a success.
  int32_t result = 99, grid = -1, linear = -1, type = -1;
  bool unset = false;
  const auto run = run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    request->fit_style = c.options.fit_style;
    if (c.options.combine) request->methods->set_combine_classes(request);
    if (c.options.box) request->methods->set_class_box_plot(request);
    result = classify_fit_plot(request);
    grid = request->grid_intervals;
    unset = request->fit_plot == nullptr;
    if (request->fit_plot) {
      linear = request->fit_plot->linear_fit;
      type = request->fit_plot->plot_type;
      // Classification only decides the kind of plot: the overall test and the groups are still
      // unfilled, even for a type that has a grouping.
      EXPECT_EQ(request->fit_plot->overall_f, FIT_PLOT_NOT_COMPUTED);
      EXPECT_EQ(request->fit_plot->overall_p, FIT_PLOT_NOT_COMPUTED);
      EXPECT_EQ(request->fit_plot->group_count, 0);
    }
  });
  EXPECT_TRUE(run.clean());
  EXPECT_EQ(result, c.result);
  // The result code goes in unchanged, failure codes included; for those the style has a null
  // graph name.
  const FitPlotStyle style = fit_plot_style(result);
  // Plot types are zero or above and failure codes are negative, so the sign alone tells them
  // apart.
  if (c.result >= 0) {
    EXPECT_EQ(type, c.result);
    EXPECT_STREQ(style.graph_name, c.graph_name);
    EXPECT_STREQ(style.template_name, c.template_name);
    EXPECT_EQ(linear, c.linear_fit);
  } else {
    EXPECT_TRUE(unset) << "a failure leaves the request without a fit-plot record";
    EXPECT_EQ(style.graph_name, nullptr);
  }
  EXPECT_EQ(grid, c.grid_intervals);
}

// Members are given by position: fit style, combine, box, weighted. Reordering ClassifyOptions
// would silently change the meaning of these constants, since three of the members are bool.
const ClassifyOptions kStyle3{3, false, false, false};
const ClassifyOptions kCombine{0, true, false, false};
const ClassifyOptions kBox{0, false, true, false};
const ClassifyOptions kWeightedBox{0, false, true, true};
const ClassifyOptions kWeighted{0, false, false, true};

// Several rows sit on either side of the two limits, 10 group levels and 25 class levels. Groups:
// 2 x 5 = 10 passes, 3 x 4 = 12 fails. Class axis: 25 passes, 26 fails, and combined classes count
// by their product, 3 x 11 = 33. In a two-way model the first class is the axis and the second
// groups; f with 30 and e with 11 break both limits, and the class axis code is the one returned.
// The contour style has the smaller grid default, 49 instead of 199.
INSTANTIATE_TEST_SUITE_P(
    Models, Classify,
    ::testing::Values(
        ClassifyCase{"one continuous regressor", "y = x", {}, {}, FIT_PLOT_FIT, "FitPlot", "Graphics.Fit", 1, 199},
        ClassifyCase{"a quadratic in one regressor", "y = x x*x", {}, {}, FIT_PLOT_FIT, "FitPlot", "Graphics.Fit", 0, 199},
        ClassifyCase{"one class effect", "y = a", {"a"}, {}, FIT_PLOT_ONEWAY, "FitPlot", "Graphics.IntPlot", 0, 199},
        ClassifyCase{"continuous by class", "y = x a", {"a"}, {}, FIT_PLOT_ANCOVA, "ANCOVAPlot", "Graphics.ANCOVAPlot",
                     1, 199},
        ClassifyCase{"separate slopes", "y = a x a*x", {"a"}, {}, FIT_PLOT_ANCOVA, "ANCOVAPlot",
                     "Graphics.ANCOVAPlot", 1, 199},
        ClassifyCase{"continuous by two classes, 2 x 5 groups", "y = x c d", {"c", "d"}, {}, FIT_PLOT_ANCOVA,
                     "ANCOVAPlot", "Graphics.ANCOVAPlot", 1, 199},
        ClassifyCase{"two continuous, fit style 0", "y = x x2", {}, {}, FIT_PLOT_CONDITIONAL, "FitPlot",
                     "Graphics.ConditionalFit", 1, 199},
        ClassifyCase{"two continuous with their product, style 0", "y = x x2 x*x2", {}, {}, FIT_PLOT_CONDITIONAL,
                     "FitPlot", "Graphics.ConditionalFit", 0, 199},
        ClassifyCase{"two continuous with their product, style 3", "y = x x2 x*x2", {}, kStyle3, FIT_PLOT_CONTOUR,
                     "ContourFit", "Graphics.ContourFit", 0, 49},
        ClassifyCase{"class by class, combined", "y = a b a*b", {"a", "b"}, kCombine, FIT_PLOT_ONEWAY, "FitPlot",
                     "Graphics.IntPlot", 0, 199},
        ClassifyCase{"class by class, not combined", "y = a b a*b", {"a", "b"}, {}, FIT_PLOT_TWOWAY, "IntPlot",
                     "Graphics.IntPlot", 0, 199},
        ClassifyCase{"box form, unweighted", "y = a", {"a"}, kBox, FIT_PLOT_BOX, "BoxPlot", "Graphics.FitBoxPlot", 0,
                     199},
        ClassifyCase{"box form, combined classes", "y = a b", {"a", "b"}, {0, true, true, false}, FIT_PLOT_BOX,
                     "BoxPlot", "Graphics.FitBoxPlot", 0, 199},
        ClassifyCase{"box form, weighted", "y = a", {"a"}, kWeightedBox, FIT_PLOT_ERR_WEIGHTED, nullptr, nullptr, 0, 0},
        ClassifyCase{"weighted one-way without the box form", "y = a", {"a"}, kWeighted, FIT_PLOT_ONEWAY, "FitPlot",
                     "Graphics.IntPlot", 0, 199},
        ClassifyCase{"too many group levels, 3 x 4 = 12 > 10", "y = x a b", {"a", "b"}, {}, FIT_PLOT_ERR_GROUP_LEVELS,
                     nullptr, nullptr, 0, 0},
        ClassifyCase{"two-way whose grouping class has 11 levels", "y = d e", {"d", "e"}, {}, FIT_PLOT_ERR_GROUP_LEVELS,
                     nullptr, nullptr, 0, 0},
        ClassifyCase{"two-way whose class axis has 30 levels", "y = f e", {"f", "e"}, {}, FIT_PLOT_ERR_CLASS_LEVELS,
                     nullptr, nullptr, 0, 0},
        ClassifyCase{"too many class levels, 26 > 25", "y = g", {"g"}, {}, FIT_PLOT_ERR_CLASS_LEVELS, nullptr, nullptr,
                     0, 0},
        ClassifyCase{"25 class levels", "y = h", {"h"}, {}, FIT_PLOT_ONEWAY, "FitPlot", "Graphics.IntPlot", 0, 199},
        ClassifyCase{"combined classes over 25 levels, 3 x 11", "y = a e", {"a", "e"}, kCombine,
                     FIT_PLOT_ERR_CLASS_LEVELS, nullptr, nullptr, 0, 0},
        ClassifyCase{"a constant regressor", "y = x k", {}, {}, FIT_PLOT_ERR_CONSTANT, nullptr, nullptr, 0, 0},
        ClassifyCase{"three continuous", "y = x x2 x3", {}, {}, FIT_PLOT_ERR_UNSUPPORTED, nullptr, nullptr, 0, 0},
        ClassifyCase{"two continuous and a class", "y = x x2 a", {"a"}, {}, FIT_PLOT_ERR_UNSUPPORTED, nullptr, nullptr,
                     0, 0},
        ClassifyCase{"the intercept alone", "y = ", {}, {}, FIT_PLOT_ERR_UNSUPPORTED, nullptr, nullptr, 0, 0}));

// Class variables A (labelled Dose) and B (no label), both on the class axis.
TEST(ClassifyTexts, NamesLabelsAndTextLengthsOfTheClassAxisAndTheGrouping) {
  FitRequest r;
  r.csv = "y,x,A,B\n1,1,high,b1\n2,2,low,b2\n3,3,mid,b1\n4,4,high,b2\n5,5,low,b1\n6,6,mid,b2\n";
  // Only A gets a label, so the expected texts show B falling back to its name.
  r.meta = "label A \"Dose\"\n";
  r.model = "y = A B";
  r.classes = {"A", "B"};
  std::string class_label, class_name, group_label, group_name;
  // Starting at -1 keeps a callback that returned early from matching the expected lengths 7 and
  // 0.
  int32_t class_length = -1, group_length = -1;
  std::vector<int32_t> roles;
  run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    request->methods->set_combine_classes(request);
    // A fatal failure here leaves only the lambda, not the test, so the expectations after the run
    // are still evaluated.
    ASSERT_EQ(classify_fit_plot(request), FIT_PLOT_ONEWAY);
    const FitPlotInfo* info = request->fit_plot;
    class_label = fit_test::text_of(info->class_label);
    class_name = fit_test::text_of(info->class_name);
    class_length = info->class_text_length;
    group_length = info->group_text_length;
    // One role per effect of the model: two effects here, three in the run below.
    roles.assign(info->roles, info->roles + 2);
    EXPECT_NE(info->class_text, nullptr);
    // With both classes on the axis there is no grouping, so its text is absent and its length is
    // 0.
    EXPECT_EQ(info->group_text, nullptr);
  });
  // Each variable gives its label, or its name if it has none, joined by an asterisk; class_name
  // uses the names alone.
  EXPECT_EQ(class_label, "Dose * B");
  EXPECT_EQ(class_name, "A * B");
  EXPECT_EQ(class_length, 7);  // "high" and "b1": 4 + 1 + 2
  EXPECT_EQ(group_length, 0);
  EXPECT_EQ(roles, (std::vector<int32_t>{1, 1}));

  // Not combined: A stays on the class axis and B groups.
  r.model = "y = x A B";
  run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    // A has 3 levels and B has 2, so their 6 combinations just reach this limit.
    request->max_group_levels = 6;
    ASSERT_EQ(classify_fit_plot(request), FIT_PLOT_ANCOVA);
    const FitPlotInfo* info = request->fit_plot;
    group_label = fit_test::text_of(info->group_label);
    group_name = fit_test::text_of(info->group_name);
    group_length = info->group_text_length;
    class_length = info->class_text_length;
    roles.assign(info->roles, info->roles + 3);
    EXPECT_EQ(info->effect_cont_count, 1);
    EXPECT_EQ(info->effect_class_count, 2);
  });
  // Because x is continuous, both classes move to the grouping, which now carries the joined
  // texts, while the class axis has length 0.
  EXPECT_EQ(group_label, "Dose * B");
  EXPECT_EQ(group_name, "A * B");
  EXPECT_EQ(group_length, 7);
  EXPECT_EQ(class_length, 0);
  // The roles follow the order of the effects: x has 1, and A and B, which form the groups, have
  // 2.
  EXPECT_EQ(roles, (std::vector<int32_t>{1, 2, 2}));
}

TEST(ClassifyAgain, AFailureLeavesTheRequestUnclassifiedAndAWiderLimitClassifiesAnew) {
  FitRequest r;
  r.csv = class_data();
  r.model = "y = g";
  r.classes = {"g"};
  run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    // Set before the failing call, so the test also shows that a failure does not disturb the
    // caller's value for the next attempt.
    request->grid_intervals = 30;
    EXPECT_EQ(classify_fit_plot(request), FIT_PLOT_ERR_CLASS_LEVELS);
    EXPECT_EQ(request->fit_plot, nullptr);
    // g has exactly 26 levels, so the same request now passes at the limit itself, without being
    // made again.
    request->methods->set_max_class_levels(request, 26);
    EXPECT_EQ(classify_fit_plot(request), FIT_PLOT_ONEWAY);
    ASSERT_NE(request->fit_plot, nullptr);
    EXPECT_EQ(request->grid_intervals, 30) << "a caller's grid size stays";
  });
}

// Two class variables of 65536 and 65537 levels: the product of their level
// counts (4295032832) does not fit in 32 bits and must not wrap round to a
// count (65536) that a wide limit admits. The model is made by hand: only
// its counts, level texts and variables are read.
TEST(ClassifyLevelProducts, AProductBeyond32BitsIsTooManyLevels) {
  // Holds all parts of the model in one object, because the specs point at each other's storage.
  // The pointers set below lead into this same object, so it must not be copied or moved once they
  // are filled in; keeping it behind a unique_ptr gives it a fixed address.
  struct HandModel {
    zav::VariableInfo vars[3]{};
    zav::ContVarSpec cont{};
    zav::ClassVarSpec classes[2]{};
    std::vector<char*> texts;
    std::int32_t x_member = 0;
    // Positions in class_vars, one for each class effect: effect 1 uses class 0 and effect 2 uses
    // class 1.
    std::int32_t class_members[2] = {0, 1};
    zav::EffectSpec effects[3]{};
    zav::ModelSpec spec{};
    zav::ModelState state{};
  };
  // One letter padded with blanks to 8 characters, the format_width given below, plus the
  // terminator.
  static char level_text[9] = "L       ";
  auto m = std::make_unique<HandModel>();
  const char* names[3] = {"X", "A", "B"};
  for (int v = 0; v < 3; ++v) {
    m->vars[v].name = names[v];
    m->vars[v].name_length = 1;
  }
  // Sized for the larger class, 65537 levels, and shared by both; all entries point to the same
  // text, since the levels need only be counted here.
  m->texts.assign(65537, level_text);
  m->cont.variable = &m->vars[0];
  m->cont.scale = 1;
  for (int j = 0; j < 2; ++j) {
    m->classes[j].variable = &m->vars[1 + j];
    // Gives 65536 for A and 65537 for B. Each is under the limit of 100000 set below, so only
    // their product can be refused.
    m->classes[j].level_count = 65536 + j;
    m->classes[j].level_texts = m->texts.data();
    m->classes[j].format_width = 8;
  }
  m->effects[0].cont_member_count = 1;
  m->effects[0].cont_members = &m->x_member;
  for (int j = 0; j < 2; ++j) {
    m->effects[1 + j].class_member_count = 1;
    m->effects[1 + j].class_members = &m->class_members[j];
  }
  m->spec.cont_count = 1;
  m->spec.cont_vars = &m->cont;
  m->spec.class_count = 2;
  m->spec.class_vars = m->classes;
  m->spec.effect_count = 3;
  m->spec.effects = m->effects;
  m->state.spec = &m->spec;

  const auto result = step_test::run_as_step([&] {
    // Grouping must come first: the other pass cuts the shared model down to its class effects and
    // does not restore it. Each pass makes its own request, so no limit or option carries over.
    for (const bool grouping : {true, false}) {
      GraphRequest* request = create_graph_request(platform::make_text(fit_test::kFitProductPath));
      ASSERT_NE(request, nullptr);
      request->methods->set_fit_model(request, reinterpret_cast<ModelState*>(&m->state));
      // Wide enough to admit 65536, the value a product wrapped to 32 bits would have; with a
      // lower limit the test could not tell a wrapped count from the true one.
      request->methods->set_max_group_levels(request, 100000);
      request->methods->set_max_class_levels(request, 100000);
      if (grouping) {
        // x with both classes: the groups are their level combinations.
        EXPECT_EQ(classify_fit_plot(request), FIT_PLOT_ERR_GROUP_LEVELS);
      } else {
        // Both classes on one combined class axis.
        m->spec.effect_count = 2;
        // Starts one effect later, which drops x and leaves A and B, in step with the count of 2.
        m->spec.effects = m->effects + 1;
        request->methods->set_combine_classes(request);
        EXPECT_EQ(classify_fit_plot(request), FIT_PLOT_ERR_CLASS_LEVELS);
      }
      EXPECT_EQ(request->fit_plot, nullptr);
      // Destroyed within the step, so that the leftover check after it sees no live request from
      // either pass.
      destroy_graph_request(request);
    }
  });
  EXPECT_TRUE(result.leftovers.empty());
}

}  // namespace
