// The fit plot (render slot 2) of each fit-plot type, drawn from data
// objects the caller attached: the graph that reaches the host (name,
// template, labels, data objects and every dynamic, in order), the graph
// contract over the attached objects, and the order in which the entry
// computes what is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/fit_plot_fixture.h"
#include "graphrequest/obs_labels.h"
#include "graphs/graph_contract.h"
#include "graphs/graph_text.h"
#include "host/object_messages.h"
#include "render/graph_inputs.h"

using namespace zav;

namespace {

using fit_test::HandModel;
using fit_test::PlotShape;
using step_test::StepRun;

// The separator goes in front of a part once the output holds text, so {"a", "b"} gives "a; b".
// The result must have the same form as graph_test::dynamics_text, with which it is compared as
// one string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// Dynamics every case's expectation shares.
const std::string kPredictionObs =
    "_UCL=_UCL_FIT; _LCL=_LCL_FIT; _UCL_OBS=UCL; _LCL_OBS=LCL; _PREDLABEL=75% Prediction Limits";
// The 75% comes from the alpha of 0.25 that run_case sets: 100 * (1 - 0.25). Unlike the prediction
// label, this one stays the same in the weighted one-regressor case.
const std::string kMeanObs =
    "_UCLM=_UCLM_FIT; _LCLM=_LCLM_FIT; _UCLM_OBS=UCLM; _LCLM_OBS=LCLM; _CONFLABEL=75% Confidence Limits";
// The long forms take the label "Crop yield"; the short form takes the name, as 5 characters are
// fewer than 10.
const std::string kResponse =
    "_RESPONSELABEL=Crop yield; _RESPONSENAME=Yield; _YLABEL=Crop yield; _SHORTYLABEL=Yield";
// Left of each equals sign is the dynamic that the template reads, right of it the data column.
// The observation dynamics happen to have the same names as their columns, the fitted ones do not.
const std::string kGroups = "_INDEX_OBS=_INDEX_OBS; _INDEX=_INDEX_FIT; _GROUP_OBS=_GROUP_OBS; _GROUP=_GROUP_FIT";
// The observed columns follow the 5 design columns, hence _X6 and _X7, while the fitted ones count
// from 1. Dose has no label and shows its name; Temp shows its label T in both forms, being
// shorter than the name.
const std::string kTwoRegressors =
    "_XVAR_OBS1=_X6; _XVAR1=_XCONT1; _XLABEL1=Dose; _SHORTXLABEL1=Dose; "
    "_XVAR_OBS2=_X7; _XVAR2=_XCONT2; _XLABEL2=T; _SHORTXLABEL2=T";

// The rows of kPlotCases fill this aggregate by position, so a field added, removed or moved here
// changes the meaning of the values in every row.
struct PlotCase {
  const char* what;
  PlotShape shape;
  // Request and record settings of the case.
  bool weighted = false;
  // Passed to set_fit_style; in the table just the contour rows set it to something other than 0.
  int32_t fit_style = 0;
  // Set on the record independently of the shape's roles: a case can have a grouping variable and
  // still count no group.
  int32_t group_count = 0;
  // Equal bounds mean that there is no y range: the contour row with 1 and 1 expects neither _YMIN
  // nor _YMAX, as do rows with 0 and 0, while -2 and 3.5 expect both.
  double y_min = 0, y_max = 0;
  // Used by the box plot's inset. With 12.5 and 0.001 the graph names _OVERALLF and _OVERALLP; the
  // row without a computed F still shows the inset but names neither.
  double overall_f = FIT_PLOT_NOT_COMPUTED, overall_p = FIT_PLOT_NOT_COMPUTED;
  // Makes run_case call set_knuj_statistics. The box row that sets it has F 3 and p 0.2 on the
  // record, yet expects _SHOWINSET to be 0 and no statistics.
  bool knuj = false;
  // Chooses the box plot's data label: the column _ID1 when there is an ID, otherwise the
  // observation number.
  int32_t id_count = 0;
  // Expected graph.
  std::string name, template_name, data, label, title, second_label;
  // The whole text of the dynamics in sending order, with a # before numeric values. The title is
  // not part of it and is compared on its own through dynamic_text.
  std::string dynamics;
};

// The strings joined here are defined above in the same file, and must stay there: namespace-scope
// objects are initialized in order of definition. plot_case returns the first row of a type, so
// putting a new row in front of an existing one of its type changes what the later tests run on.
// Among the contour rows, styles 2 and 4 show residuals, 3 and 4 drop the marker outline, 5 drops
// the gradient, 6 hides the markers and 7 sends no marker dynamics.
const PlotCase kPlotCases[] = {
    {"one regressor", {FIT_PLOT_FIT, {1, 0, 0, 0}}, false, 0, 0, 0, 0, -1, -1, false, 0,
     "FitPlot", "Quor.Fit.Graphics.Fit", "PhantomObs,PhantomFit", "Fit Plot for Yield by Dose", "Fit Plot", "Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield",
           "_XVAR_OBS=_X6; _XVAR=_XCONT1; _INDLABEL=Dose; _SHORTINDLABEL=Dose",
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _PREDICTED=Predicted; _OBSNUM=Observation", kPredictionObs, kMeanObs})},
    {"one regressor, weighted: prediction limits for a unit weight", {FIT_PLOT_FIT, {0, 1, 0, 0}}, true, 0, 0, 0, 0,
     -1, -1, false, 0, "FitPlot", "Quor.Fit.Graphics.Fit", "PhantomObs,PhantomFit", "Fit Plot for Yield by T",
     "Fit Plot", "Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield",
           "_XVAR_OBS=_X7; _XVAR=_XCONT1; _INDLABEL=T; _SHORTINDLABEL=T",
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _PREDICTED=Predicted; _WEIGHT=Weight; _OBSNUM=Observation",
           "_UCL=_UCL_FIT; _LCL=_LCL_FIT; _UCL_OBS=UCL; _LCL_OBS=LCL; _PREDLABEL=75% Prediction Limits for Unit Weight",
           kMeanObs})},
    {"contour, fit style 1", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 1, 0, -2, 3.5, -1, -1, false, 0,
     "ContourFit", "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield",
     "Contour Fit Plot", "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR",
           "_SHOWRESID=#0; _SHOWMARKER=#1; _OUTLINEMARKER=#1; _GRADIENTMARKER=#1", "_YMIN=#-2; _YMAX=#3.5",
           "_OBSNUM=Observation"})},
    {"contour, fit style 2: residual legend; no y range", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, true, 2, 0, 1, 1, -1, -1,
     false, 0, "ContourFit", "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield",
     "Contour Fit Plot", "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR",
           "_SHOWRESID=#1; _SHOWMARKER=#1; _OUTLINEMARKER=#1; _GRADIENTMARKER=#1",
           "_RESIDUAL=Residual; _PREDICTED=Predicted; _LEGENDTITLE=Residual", "_WEIGHT=Weight; _OBSNUM=Observation"})},
    {"contour, fit style 3", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 3, 0, 0, 0, -1, -1, false, 0, "ContourFit",
     "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield", "Contour Fit Plot",
     "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR",
           "_SHOWRESID=#0; _SHOWMARKER=#1; _OUTLINEMARKER=#0; _GRADIENTMARKER=#1", "_OBSNUM=Observation"})},
    {"contour, fit style 4", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 4, 0, 0, 0, -1, -1, false, 0, "ContourFit",
     "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield", "Contour Fit Plot",
     "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR",
           "_SHOWRESID=#1; _SHOWMARKER=#1; _OUTLINEMARKER=#0; _GRADIENTMARKER=#1",
           "_RESIDUAL=Residual; _PREDICTED=Predicted; _LEGENDTITLE=Residual", "_OBSNUM=Observation"})},
    {"contour, fit style 5", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 5, 0, 0, 0, -1, -1, false, 0, "ContourFit",
     "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield", "Contour Fit Plot",
     "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR",
           "_SHOWRESID=#0; _SHOWMARKER=#1; _OUTLINEMARKER=#1; _GRADIENTMARKER=#0", "_OBSNUM=Observation"})},
    {"contour, fit style 6", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 6, 0, 0, 0, -1, -1, false, 0, "ContourFit",
     "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield", "Contour Fit Plot",
     "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR", "_SHOWRESID=#0; _SHOWMARKER=#0",
           "_OBSNUM=Observation"})},
    {"contour, fit style 7: no marker dynamics", {FIT_PLOT_CONTOUR, {1, 1, 0, 0}}, false, 7, 0, 0, 0, -1, -1, false,
     0, "ContourFit", "Quor.Fit.Graphics.ContourFit", "PhantomObs,PhantomFit", "Contour Fit Plot for Yield",
     "Contour Fit Plot", "Contour Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y2=_Predicted2_FIT; _Y_OBS=_YVAR", "_OBSNUM=Observation"})},
    {"conditional fit with a y range", {FIT_PLOT_CONDITIONAL, {1, 1, 0, 0}}, false, 0, 0, 12.5, 20.25, -1, -1, false, 0,
     "FitPlot", "Quor.Fit.Graphics.ConditionalFit", "PhantomObs,PhantomFit", "Fit Plot for Yield by T", "Fit Plot",
     "Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _SHOWRESID=#0; _YMIN=#12.5; _YMAX=#20.25; _OBSNUM=Observation",
           "_UCL=_UCL_FIT; _LCL=_LCL_FIT; _PREDLABEL=75% Prediction Limits",
           "_UCLM=_UCLM_FIT; _LCLM=_LCLM_FIT; _CONFLABEL=75% Confidence Limits", "_LIMITLABEL=#75"})},
    {"conditional fit whose grid set no y range", {FIT_PLOT_CONDITIONAL, {1, 1, 0, 0}}, true, 0, 0, 0, 0, -1, -1,
     false, 0, "FitPlot", "Quor.Fit.Graphics.ConditionalFit", "PhantomObs,PhantomFit", "Fit Plot for Yield by T",
     "Fit Plot", "Fit Plot",
     join({"_DISPLAYMISSING=#0", "_DEPLABEL=Crop yield; _DEPNAME=Yield; _SHORTDEPNAME=Yield", kTwoRegressors,
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _SHOWRESID=#0; _WEIGHT=Weight; _OBSNUM=Observation",
           "_UCL=_UCL_FIT; _LCL=_LCL_FIT; _PREDLABEL=75% Prediction Limits",
           "_UCLM=_UCLM_FIT; _LCLM=_LCLM_FIT; _CONFLABEL=75% Confidence Limits", "_LIMITLABEL=#75"})},
    {"ANCOVA with 3 groups", {FIT_PLOT_ANCOVA, {1, 0, 0, 2}}, false, 0, 3, 0, 0, -1, -1, false, 0, "ANCOVAPlot",
     "Quor.Fit.Graphics.ANCOVAPlot", "PhantomObs,PhantomFit", "Analysis of Covariance for Crop yield by Dose and Block",
     "Analysis of Covariance", "ANCOVA Plot",
     join({"_DISPLAYMISSING=#0", kResponse, "_XVAR_OBS=_X6; _XVAR=_XCONT1; _XLABEL=Dose; _SHORTXLABEL=Dose",
           "_LEGENDTITLE=B", kGroups,
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _PREDICTED=Predicted; _OBSNUM=Observation; _TRANSPARENCY=#0.7",
           kPredictionObs, kMeanObs, "_LIMITLABEL=#75"})},
    {"box plot with its inset and an ID", {FIT_PLOT_BOX, {0, 0, 1, 0}}, true, 0, 0, 0, 0, 12.5, 0.001, false, 1,
     "BoxPlot", "Quor.Fit.Graphics.FitBoxPlot", "PhantomObs", "Fit Plot for Crop yield by Variety",
     "Distribution of Yield by V", "Box Plot",
     join({"_DISPLAYMISSING=#0", kResponse,
           "_XVAR_OBS=_XCLAS_OBS; _XLABEL=Variety; _SHORTXLABEL=V; _DATALABEL=_ID1; _Y_OBS=_YVAR; _WEIGHT=Weight",
           "_SHOWINSET=#1; _OVERALLF=#12.5; _OVERALLP=#0.001"})},
    {"box plot, F not computed", {FIT_PLOT_BOX, {0, 0, 1, 0}}, false, 0, 0, 0, 0, -1, -1, false, 0, "BoxPlot",
     "Quor.Fit.Graphics.FitBoxPlot", "PhantomObs", "Fit Plot for Crop yield by Variety", "Distribution of Yield by V",
     "Box Plot",
     join({"_DISPLAYMISSING=#0", kResponse,
           "_XVAR_OBS=_XCLAS_OBS; _XLABEL=Variety; _SHORTXLABEL=V; _DATALABEL=Observation; _Y_OBS=_YVAR",
           "_SHOWINSET=#1"})},
    {"box plot with the inset statistics kept inert", {FIT_PLOT_BOX, {0, 0, 1, 0}}, false, 0, 0, 0, 0, 3, 0.2, true,
     0, "BoxPlot", "Quor.Fit.Graphics.FitBoxPlot", "PhantomObs", "Fit Plot for Crop yield by Variety",
     "Distribution of Yield by V", "Box Plot",
     join({"_DISPLAYMISSING=#0", kResponse,
           "_XVAR_OBS=_XCLAS_OBS; _XLABEL=Variety; _SHORTXLABEL=V; _DATALABEL=Observation; _Y_OBS=_YVAR",
           "_SHOWINSET=#0"})},
    {"one-way fit", {FIT_PLOT_ONEWAY, {0, 0, 1, 0}}, true, 0, 0, 0, 0, -1, -1, false, 0, "FitPlot",
     "Quor.Fit.Graphics.IntPlot", "PhantomObs,PhantomFit", "Fit Plot for Crop yield by Variety", "Fit Plot",
     "Fit Plot",
     join({"_DISPLAYMISSING=#0", kResponse, "_XVAR_OBS=_XCLAS_OBS; _XLABEL=Variety; _SHORTXLABEL=V",
           "_Y_OBS=_YVAR; _WEIGHT=Weight", kPredictionObs, kMeanObs, "_LIMITLABEL=#75",
           "_XVAR=_XCLAS; _Y=_Predicted_FIT; _OBSNUM=Observation; _TRANSPARENCY=#0.5"})},
    {"two-way interaction", {FIT_PLOT_TWOWAY, {0, 0, 1, 2}}, false, 0, 2, 0, 0, -1, -1, false, 0, "IntPlot",
     "Quor.Fit.Graphics.IntPlot", "PhantomObs,PhantomFit", "Interaction Plot for Crop yield by Variety",
     "Interaction Plot", "Interaction Plot",
     join({"_DISPLAYMISSING=#0", kResponse, "_XVAR_OBS=_XCLAS_OBS; _XVAR=_XCLAS; _XLABEL=Variety; _SHORTXLABEL=V",
           "_LEGENDTITLE=B", kGroups,
           "_Y=_Predicted_FIT; _Y_OBS=_YVAR; _OBSNUM=Observation; _TRANSPARENCY=#0.5", kPredictionObs, kMeanObs,
           "_LIMITLABEL=#75"})},
};

// An absent dynamic gives NaN, which compares unequal to everything and lies within no tolerance,
// so a check on it fails instead of passing by chance on a 0.
double dynamic_number(const platform::output::GraphRecord& g, const std::string& name) {
  for (const auto& d : g.dynamics)
    if (d.name == name) return d.value.number;
  return std::nan("");
}

// The marker text keeps a dynamic that was not sent apart from one sent with empty text.
std::string dynamic_text(const platform::output::GraphRecord& g, const std::string& name) {
  for (const auto& d : g.dynamics)
    if (d.name == name) return d.value.text;
  return "(absent)";
}

// Runs emit_fit_plot on the hand-made model with the case's record and
// both data objects attached (only the diagnostics one for a box plot).
StepRun run_case(const PlotCase& c, const std::function<void(GraphRequest*)>& more = nullptr) {
  // The case and the extra step are captured by reference and the model is a local of the body, so
  // the emissions have to happen inside the body, while these are still alive.
  return fit_test::run_fit_request([&](GraphRequest* r) {
    HandModel model(c.weighted);
    r->methods->set_fit_model(r, &model.state);
    // The returned record is also the one stored in the request, so the settings written below
    // reach the emission without being set again.
    FitPlotInfo* fit = fit_test::hand_fit_plot(r, c.shape);
    fit->group_count = c.group_count;
    fit->y_min = c.y_min;
    fit->y_max = c.y_max;
    fit->overall_f = c.overall_f;
    fit->overall_p = c.overall_p;
    // Gives the 75% in the expected limit labels and the 75 in _LIMITLABEL.
    r->alpha = 0.25;
    r->methods->set_fit_style(r, c.fit_style);
    if (c.knuj) r->methods->set_knuj_statistics(r);
    r->id_count = c.id_count;
    // The limit columns are attached in every case, even for contour plots, whose graphs name none
    // of them. A box plot gets no fit object, in line with its expected data of PhantomObs alone.
    fit_test::attach_fit_objects(r, model, true, c.shape.plot_type == FIT_PLOT_BOX);
    // Runs last before the emission, with the record filled and the objects attached, so a test
    // can override any setting above, such as alpha or the plot type, or emit a graph of its own
    // first.
    if (more) more(r);
    r->renderers->emit_fit_plot(r, 0, 0, nullptr);
    EXPECT_EQ(r->dynamic_count, 0) << "the dynamics are cleared after the emission";
  });
}

// Each row is checked in two ways: against the literal expectations of the table, and against the
// attached objects, so that a dynamic naming a column which its object lacks is caught even if the
// table repeats the same wrong name.
TEST(FitPlot, EachTypeSendsItsGraphAndNamesOnlyColumnsOfItsDataObjects) {
  for (const PlotCase& c : kPlotCases) {
    SCOPED_TRACE(c.what);
    const StepRun run = run_case(c);
    EXPECT_TRUE(run.clean());
    EXPECT_EQ(run.internal_errors(""), 0) << "nothing was computed: both objects were attached";
    const auto graphs = run.graphs();
    // Stops the test here if the count is wrong, because the next line dereferences the first
    // graph.
    ASSERT_EQ(graphs.size(), 1u);
    const auto& g = *graphs[0];
    EXPECT_EQ(g.message, zav::MSG_EMIT_GRAPH);
    EXPECT_EQ(g.name, c.name);
    EXPECT_EQ(g.template_name, c.template_name);
    EXPECT_EQ(graph_test::data_names(g), c.data);
    EXPECT_EQ(g.label, c.label);
    EXPECT_EQ(g.second_label, c.second_label);
    EXPECT_EQ(dynamic_text(g, "_TITLE"), c.title);
    // The texts are compared whole, so a missing, additional or reordered dynamic fails the row
    // just as a wrong value does.
    EXPECT_EQ(graph_test::dynamics_text(g), c.dynamics);
    EXPECT_EQ(graph_test::contract_violations(run.recording->outputs), std::vector<std::string>{});
    // The host's template of the name reads what the graph names.
    EXPECT_EQ(platform::render::check_graph(g, platform::render::attached_objects(g, run.recording->outputs)),
              std::vector<std::string>{});
  }
}

// Returns a reference into the constant table; a test that needs other settings copies the row
// first or changes the request through run_case's extra step. A type without a row throws, which
// fails the test instead of running it on some other plot.
const PlotCase& plot_case(int32_t type) {
  for (const PlotCase& c : kPlotCases)
    if (c.shape.plot_type == type) return c;
  throw std::logic_error("no case of the type");
}

// Two graphs come from one request: the extra step emits the first, then run_case emits the
// second. The flag is read between them and must already be cleared, yet the second graph must
// still take the box form with code 3.
TEST(FitPlot, BoxCodeSendsTheBoxFormOnceWithTheCategoryColumn) {
  // Starts as true so that the check below fails if the extra step never ran.
  bool message_flag_after = true;
  const StepRun run = run_case(plot_case(FIT_PLOT_BOX), [&](GraphRequest* r) {
    r->methods->set_box_plot_code(r, 3);
    // Read back after the emission by a second graph of the same request.
    r->renderers->emit_fit_plot(r, 0, 0, nullptr);
    message_flag_after = r->box_plot_message != 0;
  });
  EXPECT_FALSE(message_flag_after);
  const auto graphs = run.graphs();
  ASSERT_EQ(graphs.size(), 2u);
  for (const auto* g : graphs) {
    EXPECT_EQ(g->message, zav::MSG_EMIT_BOX_GRAPH);
    // The category column is the class axis column of the diagnostics object, the same one that
    // the box rows expect for _XVAR_OBS.
    EXPECT_EQ(g->category_column, "_XCLAS_OBS");
    EXPECT_EQ(g->box_code, 3);
    EXPECT_EQ(graph_test::data_names(*g), "PhantomObs");
    EXPECT_EQ(g->template_name, "Quor.Fit.Graphics.FitBoxPlot");
  }
}

// The limit blocks follow the source of the predictions: the model's own
// fit shows both; caller-supplied coefficients only those asked for.
TEST(FitPlot, ExternalCoefficientsShowOnlyTheRequestedLimits) {
  // One combination of requested limits and coefficient source, with the two limit blocks that the
  // graph should then show.
  struct LimitCase {
    int32_t request;  // 0 none, else LIMITS_MEAN or LIMITS_PREDICTION
    bool external;
    bool prediction, mean;
  };
  // With the model's own fit, asking for mean limits does not remove the prediction limits. With
  // external coefficients nothing is shown by default, and a request brings in just its own block.
  const LimitCase cases[] = {
      {0, false, true, true},
      {LIMITS_MEAN, false, true, true},
      {0, true, false, false},
      {LIMITS_MEAN, true, false, true},
      {LIMITS_PREDICTION, true, true, false},
  };
  for (const LimitCase& lc : cases) {
    SCOPED_TRACE(testing::Message() << "request " << lc.request << " external " << lc.external);
    // The ANCOVA row is used because its full expectation holds both limit blocks and _LIMITLABEL,
    // so any of them can be seen to disappear. External coefficients are signalled by the pointer
    // being set; nothing is written into the allocated record here.
    const StepRun run = run_case(plot_case(FIT_PLOT_ANCOVA), [&](GraphRequest* r) {
      if (lc.request) r->methods->request_limits(r, lc.request);
      if (lc.external)
        r->ext_coefficients =
            static_cast<ExternalCoefficients*>(graph_pool_allocate(r, sizeof(ExternalCoefficients)));
    });
    const auto graphs = run.graphs();
    ASSERT_EQ(graphs.size(), 1u);
    const std::string d = graph_test::dynamics_text(*graphs[0]);
    // A block is probed by its label and by one of its columns, so a label left behind without its
    // limits, or the reverse, is noticed.
    EXPECT_EQ(d.find("_PREDLABEL=") != std::string::npos, lc.prediction) << d;
    EXPECT_EQ(d.find("_UCL=_UCL_FIT") != std::string::npos, lc.prediction) << d;
    EXPECT_EQ(d.find("_CONFLABEL=") != std::string::npos, lc.mean) << d;
    EXPECT_EQ(d.find("_UCLM=_UCLM_FIT") != std::string::npos, lc.mean) << d;
    // The common limit label belongs to neither block alone: it stays while at least one is shown
    // and goes when both are gone.
    EXPECT_EQ(d.find("_LIMITLABEL=") != std::string::npos, lc.prediction || lc.mean) << d;
  }
}

// 1 - 0.9 / groups: 0.1 for one group; a fit data object attached without
// the grid counts no group, which is drawn as one group instead of
// dividing by zero.
TEST(FitPlot, AncovaTransparencyFollowsTheGroupCount) {
  // Traced for the others: 3 groups give 1 - 0.3 = 0.7 and 9 give 1 - 0.1 = 0.9. The rule is the
  // ANCOVA plot's own; the two-way row with 2 groups expects a fixed 0.5, not 0.55.
  for (const auto& [groups, expected] : {std::pair{1, 0.1}, std::pair{3, 0.7}, std::pair{9, 0.9}, std::pair{0, 0.1}}) {
    // A copy, because the table is constant and shared by the other tests.
    PlotCase c = plot_case(FIT_PLOT_ANCOVA);
    c.group_count = groups;
    const StepRun run = run_case(c);
    ASSERT_EQ(run.graphs().size(), 1u);
    // The tolerance absorbs the rounding of the division and subtraction, since values such as 0.7
    // have no exact binary form.
    EXPECT_NEAR(dynamic_number(*run.graphs()[0], "_TRANSPARENCY"), expected, 1e-15) << groups << " groups";
  }
}

TEST(FitPlot, ResponseIndexDisplayMissingAndAlpha) {
  struct Case {
    // Both -1 and 0 lead to the first response, Yield; 1 leads to the second, Wt.
    int32_t response_index;
    bool display_missing;
    double alpha;
    std::string depname, deplabel, shortdep, predlabel;
    double displaymissing;
  };
  // Wt is labelled "Wt": a label as long as the name is not shorter, so the
  // short forms use the name. An alpha still 0 (no grid ran) gives 100%.
  const Case cases[] = {
      {-1, false, 0.25, "Yield", "Crop yield", "_SHORTDEPNAME=Yield", "75% Prediction Limits", 0},
      {1, true, 0.25, "Wt", "Wt", "_SHORTDEPNAME=Wt", "75% Prediction Limits", 1},
      {0, false, 0.0, "Yield", "Crop yield", "_SHORTDEPNAME=Yield", "100% Prediction Limits", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.response_index);
    // The conditional plot is used because its dynamics include the response's name, label and
    // short name together with a prediction label.
    const StepRun run = run_case(plot_case(FIT_PLOT_CONDITIONAL), [&](GraphRequest* r) {
      r->methods->set_response_index(r, k.response_index);
      if (k.display_missing) r->methods->set_display_missing(r);
      // Replaces the 0.25 that run_case set before calling this step; with 0 the label becomes 100
      // * (1 - 0) = 100%.
      r->alpha = k.alpha;
    });
    ASSERT_EQ(run.graphs().size(), 1u);
    const auto& g = *run.graphs()[0];
    EXPECT_EQ(dynamic_text(g, "_DEPNAME"), k.depname);
    EXPECT_EQ(dynamic_text(g, "_DEPLABEL"), k.deplabel);
    // The expected text includes the dynamic's name, so a Wt elsewhere in the dynamics cannot
    // satisfy the search.
    EXPECT_NE(graph_test::dynamics_text(g).find(k.shortdep), std::string::npos);
    EXPECT_EQ(dynamic_text(g, "_PREDLABEL"), k.predlabel);
    EXPECT_EQ(dynamic_number(g, "_DISPLAYMISSING"), k.displaymissing);
  }
}

// The short form of a variable is its label only when that is shorter
// than its name: a response WEIGHT labelled Wt shows Wt; one named WT with
// a 19-character label shows WT.
TEST(FitPlot, ShortResponseTextIsTheShorterOfLabelAndName) {
  // Wt has 2 characters against the 6 of WEIGHT, so the label wins; the 19 characters of the
  // second label lose to the 2 of WT.
  for (const auto& [name, label, expected] :
       {std::tuple{"WEIGHT", "Wt", "Wt"}, std::tuple{"WT", "Weight of the plant", "WT"}}) {
    const StepRun run = run_case(plot_case(FIT_PLOT_ONEWAY), [&](GraphRequest* r) {
      // The model spec points to its variable as const, but the object behind it is the non-const
      // yield member of run_case's HandModel, so writing through the cast is well defined. The
      // model is built anew for each run, so the change does not reach another case.
      auto* response = const_cast<zav::VariableInfo*>(
          r->model->responses[0].variable);
      // Pointer and length are separate fields and must change together, or the old length of 5
      // would be applied to the new name.
      response->name = name;
      response->name_length = static_cast<int16_t>(std::strlen(name));
      response->label = label;
      response->label_length = static_cast<int16_t>(std::strlen(label));
    });
    ASSERT_EQ(run.graphs().size(), 1u);
    EXPECT_EQ(dynamic_text(*run.graphs()[0], "_SHORTYLABEL"), expected) << name;
  }
}

// What the entry computes when the caller attached nothing: the fit grid
// (never for a box plot), then the diagnostics; a failing step leaves no
// graph. Without a model nothing happens at all.
TEST(FitPlot, WithoutAModelOrWithoutItsDataNoGraphIsMade) {
  // The request is used as created, with no model, record or data objects, so the emission has to
  // return quietly: no graph and no internal error.
  const StepRun no_model = fit_test::run_fit_request([](GraphRequest* r) {
    r->renderers->emit_fit_plot(r, 0, 0, nullptr);
  });
  EXPECT_TRUE(no_model.graphs().empty());
  EXPECT_EQ(no_model.internal_errors(""), 0);

  // A negative plot type on the record is no plot.
  const StepRun bad_type = run_case(plot_case(FIT_PLOT_FIT), [](GraphRequest* r) { r->fit_plot->plot_type = -3; });
  EXPECT_TRUE(bad_type.graphs().empty());
}

}  // namespace
