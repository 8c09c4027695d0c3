// The fit graphs as the fit builders emit them, recorded from real fit steps
// on small data sets: a fitted model handed to a graph request on the fit
// product path, its fit plot and diagnostics emitted, and each graph kept
// with the data objects it attaches (0: the diagnostics object
// "PhantomObs", 1: the fit grid "PhantomFit" when the graph has one). Each
// step runs once per test run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "common/step_run.h"
#include "data/dataset.h"
#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/model_fit.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/graph_request.h"
#include "host/object_messages.h"
#include "host_api.h"
#include "modelling/fit_harness.h"
#include "modelling/numeric/probability_helpers.h"
#include "render/graph_fixtures.h"

using namespace zav;

namespace zav_test {

struct FitFixture {
  std::vector<DataObjectRecord> objects;  // in the graph's slot order: 0 observations, 1 the fit grid
  GraphRecord graph;
};

// A fit step: the data, the model, and the options set on its graph request.
struct FitStepSetup {
  const char* csv;
  const char* meta;
  std::string model;
  std::vector<std::string> classes;
  char order = 'M';                               // the CLASS variables' level order
  std::function<void(GraphRequest*)> options;     // before the graphs are emitted
};

// The observed range of the response of the data, which the fit grid reads
// from its centre and scale (a fitting procedure sets them).
inline void set_response_range(zav::ModelState* model, const platform::data::Dataset& data, const std::string& response) {
  const int32_t var = data.find(response);
  if (var < 0 || model->response_count < 1) return;
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (int64_t obs = 0; obs < data.observation_count(); ++obs) {
    const double v = data.number(static_cast<size_t>(var), obs);
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  model->responses[0].centre = (lo + hi) / 2;
  model->responses[0].scale = (hi - lo) / 2;
}

// Runs the fit step and keeps every graph it emitted with its objects.
inline std::vector<FitFixture> recorded_fit(const FitStepSetup& s) {
  FitRequest fit;
  fit.csv = s.csv;
  fit.meta = s.meta;
  fit.model = s.model;
  fit.classes = s.classes;
  for (const std::string& c : s.classes) {
    std::string name = c;
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fit.class_options[name].order = s.order;
  }
  fit.default_order = s.order;
  fit.end_step = true;
  fit.flags |= zav::SPEC_NO_STANDARDIZE;  // the regressors on their own scale
  const platform::data::LoadResult data = platform::data::parse_dataset("FITDATA", fit.csv, "fit fixture");
  EXPECT_TRUE(static_cast<bool>(data)) << s.model;
  if (!data) return {};
  const std::string response = s.model.substr(0, s.model.find(' '));
  fit.after = [&](zav::ModelState* model) {
    set_response_range(model, *data.value(), response);
    zav::HostObject* manager = step_test::create_output_manager();
    ASSERT_NE(manager, nullptr);
    GraphRequest* request = create_graph_request(platform::make_text("Quor.Fit"));
    ASSERT_NE(request, nullptr);
    request->methods->set_graph_output(request, manager);
    request->methods->set_fit_model(request, model);
    if (s.options) s.options(request);
    request->renderers->emit_fit_plot(request, 0, 0, nullptr);
    request->renderers->emit_fit_diagnostics(request);
    destroy_graph_request(request);
    zav::release_object(manager);
  };
  const FitResult result = run_zlev(fit);
  EXPECT_EQ(result.status, 0) << s.model;
  const step_test::StepRun run = step_test::recorded(result.step);
  std::vector<FitFixture> graphs;
  if (!run.recording) {
    ADD_FAILURE() << "no recording of the fit of " << s.model;
    return graphs;
  }
  std::vector<const DataObjectRecord*> objects;
  for (const platform::output::OutputEntry& entry : run.recording->outputs)
    if (const auto* o = std::get_if<DataObjectRecord>(&entry)) objects.push_back(o);
  for (const platform::output::OutputEntry& entry : run.recording->outputs) {
    const auto* g = std::get_if<GraphRecord>(&entry);
    if (!g) continue;
    FitFixture f;
    f.graph = *g;
    for (const std::string& reference : g->data)
      for (const DataObjectRecord* o : objects)
        if (o->reference == reference) f.objects.push_back(*o);
    graphs.push_back(f);
  }
  return graphs;
}

// The graph of the step of that template (after "Quor.Fit.").
inline FitFixture fit_graph_of(const std::vector<FitFixture>& graphs, const std::string& short_template) {
  for (const FitFixture& f : graphs)
    if (f.graph.template_name == "Quor.Fit." + short_template) return f;
  ADD_FAILURE() << "the fit step emitted no " << short_template;
  return graphs.empty() ? FitFixture{} : graphs.front();
}

inline void request_both_limits(GraphRequest* r) {
  r->methods->request_limits(r, LIMITS_MEAN);
  r->methods->request_limits(r, LIMITS_PREDICTION);
}

// Twelve observations of a crop's yield on the nitrogen applied (phosphate
// and potash beside it), the tenth far off the line.
inline const char* const kCropCsv =
    "nitro,phos,potash,yield\n"
    "1,3.10,0,4.40\n"
    "1.75,0.42,3.5,6.34\n"
    "2.5,2.75,1,6.27\n"
    "3.25,0.08,4.5,6.72\n"
    "4,2.40,2,9.04\n"
    "4.75,4.72,5.5,10.37\n"
    "5.5,2.05,3,10.07\n"
    "6.25,4.38,0.5,11.19\n"
    "7,1.70,4,13.57\n"
    "7.75,4.03,1.5,19.21\n"
    "8.5,1.35,5,14.03\n"
    "9.25,3.68,2.5,15.82\n";
inline const char* const kCropMeta = "label nitro \"Nitrogen applied\"\nlabel yield \"Yield of the crop\"\n";

// Thirty observations of a strength on a temperature and a pressure.
inline const char* const kStrengthCsv =
    "temp,press,strength\n"
    "0.00,1.00,-0.50\n"
    "0.37,1.61,0.07\n"
    "0.74,2.22,-0.62\n"
    "1.11,2.83,0.89\n"
    "1.48,1.44,3.00\n"
    "1.85,2.05,3.00\n"
    "2.22,2.66,4.97\n"
    "2.59,1.27,5.69\n"
    "2.96,1.88,6.62\n"
    "0.33,2.49,-1.09\n"
    "0.70,1.10,0.63\n"
    "1.07,1.71,-4.00\n"
    "1.44,2.32,2.45\n"
    "1.81,2.93,2.28\n"
    "2.18,1.54,5.15\n"
    "2.55,2.15,5.65\n"
    "2.92,2.76,6.26\n"
    "0.29,1.37,0.32\n"
    "0.66,1.98,-0.31\n"
    "1.03,2.59,0.34\n"
    "1.40,1.20,3.38\n"
    "1.77,1.81,9.00\n"
    "2.14,2.42,4.44\n"
    "2.51,1.03,6.06\n"
    "2.88,1.64,6.08\n"
    "0.25,2.25,-1.11\n"
    "0.62,2.86,-1.23\n"
    "0.99,1.47,1.10\n"
    "1.36,2.08,2.61\n"
    "3.00,3.00,7.00\n";
inline const char* const kStrengthMeta = "label temp \"Temperature\"\nlabel press \"Pressure\"\nlabel strength \"Strength\"\n";

// Twenty-four plants' growth on the water given, in three soils.
inline const char* const kGrowthCsv =
    "water,soil,growth\n"
    "1,Clay,2.80\n"
    "3.8,Loam,7.02\n"
    "6.6,Sand,10.54\n"
    "9.4,Clay,9.18\n"
    "2.6,Loam,5.14\n"
    "5.4,Sand,9.43\n"
    "8.2,Clay,9.06\n"
    "1.4,Loam,4.78\n"
    "4.2,Sand,7.95\n"
    "7,Clay,7.22\n"
    "9.8,Loam,11.55\n"
    "3,Sand,7.89\n"
    "5.8,Clay,6.69\n"
    "8.6,Loam,9.92\n"
    "1.8,Sand,6.14\n"
    "4.6,Clay,5.98\n"
    "7.4,Loam,9.88\n"
    "10.2,Sand,13.11\n"
    "3.4,Clay,4.23\n"
    "6.2,Loam,8.25\n"
    "9,Sand,12.58\n"
    "2.2,Clay,4.17\n"
    "5,Loam,7.34\n"
    "7.8,Sand,10.74\n";
inline const char* const kGrowthMeta = "label water \"Water\"\nlabel growth \"Growth\"\n";

// Thirty-two response times at four doses, the sexes alternating in fours.
inline const char* const kDoseCsv =
    "dose,sex,time\n"
    "Placebo,Female,10.00\n"
    "Low,Female,13.64\n"
    "Medium,Female,14.27\n"
    "High,Female,16.84\n"
    "Placebo,Male,12.16\n"
    "Low,Male,14.41\n"
    "Medium,Male,16.90\n"
    "High,Male,22.30\n"
    "Placebo,Female,10.58\n"
    "Low,Female,11.32\n"
    "Medium,Female,15.18\n"
    "High,Female,18.56\n"
    "Placebo,Male,10.13\n"
    "Low,Male,14.00\n"
    "Medium,Male,19.19\n"
    "High,Male,21.23\n"
    "Placebo,Female,8.98\n"
    "Low,Female,13.43\n"
    "Medium,Female,15.42\n"
    "High,Female,16.30\n"
    "Placebo,Male,11.36\n"
    "Low,Male,15.47\n"
    "Medium,Male,17.02\n"
    "High,Male,21.17\n"
    "Placebo,Female,11.20\n"
    "Low,Female,12.06\n"
    "Medium,Female,14.09\n"
    "High,Female,18.53\n"
    "Placebo,Male,11.25\n"
    "Low,Male,13.31\n"
    "Medium,Male,18.52\n"
    "High,Male,22.35\n";
inline const char* const kDoseMeta = "label dose \"Dose\"\nlabel time \"Response time\"\n";

// A one-regressor fit plot with both limits.
inline FitFixture fit_plot_fixture() {
  static const std::vector<FitFixture> step = recorded_fit({kCropCsv, kCropMeta, "yield = nitro", {}, 'M', request_both_limits});
  return fit_graph_of(step, "Graphics.Fit");
}

// The diagnostics panel, packed or one of the unpacked graphs, with
// influence statistics unless asked otherwise; last_plot (1 to 3) as the
// request's, 0 for none.
inline FitFixture diagnostics_fixture(const std::string& short_template, bool unpacked, int last_plot,
                                      bool influence = true) {
  static std::map<int, std::vector<FitFixture>> steps;
  const int key = (unpacked ? 100 : 0) + (influence ? 10 : 0) + last_plot;
  if (!steps.count(key))
    steps[key] = recorded_fit({kCropCsv, kCropMeta, "yield = nitro", {}, 'M', [=](GraphRequest* r) {
                                 if (unpacked) r->methods->set_unpack_all(r);
                                 if (last_plot != 0) r->methods->set_last_plot(r, last_plot);
                                 if (!influence) r->methods->suppress_influence_statistics(r);
                                 r->methods->set_label_outliers(r);
                               }});
  return fit_graph_of(steps[key], short_template);
}

// Two regressors and their product: observations and the fitted surface on
// a grid of 24 intervals each way. The temperatures span 0 to 3 and the
// pressures 1 to 3; two responses (-4 and 9) lie beyond the surface.
inline FitFixture contour_fixture(int fit_style) {
  static std::map<int, std::vector<FitFixture>> steps;
  if (!steps.count(fit_style))
    steps[fit_style] = recorded_fit({kStrengthCsv, kStrengthMeta, "strength = temp press temp*press", {}, 'M',
                                     [=](GraphRequest* r) {
                                       r->methods->set_fit_style(r, fit_style);
                                       r->methods->set_grid_intervals(r, 24);
                                     }});
  return fit_graph_of(steps[fit_style], "Graphics.ContourFit");
}

// The same model as lines over the first regressor at slices of the second.
inline FitFixture conditional_fixture() {
  static const std::vector<FitFixture> step =
      recorded_fit({kStrengthCsv, kStrengthMeta, "strength = temp press temp*press", {}, 'M', [](GraphRequest* r) {
                      r->methods->set_fit_style(r, 0);
                      request_both_limits(r);
                    }});
  return fit_graph_of(step, "Graphics.ConditionalFit");
}

inline const std::vector<std::string> kGroups = {"Clay", "Loam", "Sand"};

// One regressor and a grouping class of three levels: parallel lines.
inline FitFixture ancova_fixture() {
  static const std::vector<FitFixture> step =
      recorded_fit({kGrowthCsv, kGrowthMeta, "growth = water soil", {"soil"}, 'M', request_both_limits});
  return fit_graph_of(step, "Graphics.ANCOVAPlot");
}

inline const std::vector<std::string> kDoses = {"Placebo", "Low", "Medium", "High"};

// The doses on a class axis in the order of the data, and for the two-way
// plot grouped by sex.
inline FitFixture class_fixture(bool two_way) {
  static std::map<bool, std::vector<FitFixture>> steps;
  if (!steps.count(two_way))
    steps[two_way] = recorded_fit({kDoseCsv, kDoseMeta, two_way ? "time = dose sex dose*sex" : "time = dose",
                                   two_way ? std::vector<std::string>{"dose", "sex"} : std::vector<std::string>{"dose"},
                                   'D', request_both_limits});
  return fit_graph_of(steps[two_way], "Graphics.IntPlot");
}

// What a fitting procedure hands the box plot: the overall F test of the
// model (its sums of squares about the mean) on the request's fit-plot record.
inline void set_overall_f_test(GraphRequest* r) {
  ASSERT_GE(classify_fit_plot(r), 0);
  const ModelFit fit = solve_model_fit(r, 0);
  const double df_model = fit.rank - 1;
  r->fit_plot->overall_f = (fit.sst - fit.sse) / df_model / fit.mse;
  r->fit_plot->overall_p = zav::compute_f_upper_tail(r->fit_plot->overall_f, df_model, fit.error_df);
}

// The box plot of the one-way fit: in the box form (the pairs sent inline,
// with the overall test), or plain without the inset.
inline FitFixture box_fixture(bool box_message) {
  static std::map<bool, std::vector<FitFixture>> steps;
  if (!steps.count(box_message))
    steps[box_message] = recorded_fit({kDoseCsv, kDoseMeta, "time = dose", {"dose"}, 'D', [=](GraphRequest* r) {
                                         r->methods->set_class_box_plot(r);
                                         if (box_message) {
                                           r->methods->set_box_plot_code(r, 1);
                                           set_overall_f_test(r);
                                         } else {
                                           r->methods->set_knuj_statistics(r);
                                         }
                                       }});
  return fit_graph_of(steps[box_message], "Graphics.FitBoxPlot");
}

// The residual panel of `plots` regressors (nitro, phos, potash), with the
// smooth when asked.
inline FitFixture residual_fixture(int plots, bool smooth) {
  static std::map<int, std::vector<FitFixture>> steps;
  const int key = plots * 2 + (smooth ? 1 : 0);
  const char* models[] = {"", "yield = nitro", "yield = nitro phos", "yield = nitro phos potash"};
  if (!steps.count(key))
    steps[key] = recorded_fit({kCropCsv, kCropMeta, models[plots], {}, 'M', [=](GraphRequest* r) {
                                 r->methods->set_residual_panel_always(r, 1);
                                 if (smooth) r->methods->set_residual_smooth(r, 1);
                               }});
  return fit_graph_of(steps[key], plots == 1 ? "Graphics.Residual" : "Graphics.ResidualPanel");
}

}  // namespace zav_test
