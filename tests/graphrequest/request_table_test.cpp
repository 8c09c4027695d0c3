// The graph request's method table, read back field by field, and the
// life of a request: create, reset, attach, groups, destroy and failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_fixture.h"
#include "graphrequest/panel_series.h"
#include "host/host_services.h"

using namespace zav;

using step_test::run_with_manager;
using graph_test::run_with_request;
using graph_test::text;
using graph_test::text_of;
using zav::HostObject;

namespace {

// Calls the setters of a request through its method table and checks the fields they leave, then
// takes requests through creation, reset, attachment, groups, failed creation and destruction.
// setter_cases pairs a call with a check, and one test runs each pair on a request of its own.
// Other tests read the tables as arrays of slots, so the order of their members matters as well as
// their names. fake_object supplies distinct addresses, 16 bytes apart, that the checks compare
// without reading through them.
HostObject* fake_object(uintptr_t n) { return reinterpret_cast<HostObject*>(0x1000 + 16 * n); }

// One setter of the method table: what to call and what it must leave.
struct SetterCase {
  const char* name;
  // Makes the change through the method table; it may also check what the method returns, as the
  // unpack cases do.
  std::function<void(GraphRequest*)> call;
  // Takes the request as const, so that a check cannot itself bring about the state it looks for.
  std::function<void(const GraphRequest*)> check;
};

std::vector<SetterCase> setter_cases() {
  // Static, because the request keeps the addresses and the calls and checks run after this
  // function has returned.
  static double centres[2] = {1.0, 2.0}, scales[2] = {3.0, 4.0};
  static HostObject* array[2] = {fake_object(7), fake_object(8)};
  // The text is made when a case's call runs, inside its step, not while this list is being built.
  // A handle made here and stored would belong to no run in particular.
  auto t = [](const char* s) { return text(s); };
  return {
      {"set_graph_output", [](GraphRequest* r) { r->methods->set_graph_output(r, fake_object(1)); },
       [](const GraphRequest* r) { EXPECT_EQ(r->output_object, fake_object(1)); }},
      {"set_graph_aux_handle", [](GraphRequest* r) { r->methods->set_graph_aux_handle(r, fake_object(2)); },
       [](const GraphRequest* r) { EXPECT_EQ(r->aux_handle, fake_object(2)); }},
      {"set_graph_data_set",
       [](GraphRequest* r) { r->methods->set_graph_data_set(r, reinterpret_cast<zav::DatasetHandle*>(fake_object(3))); },
       [](const GraphRequest* r) { EXPECT_EQ(static_cast<void*>(r->data_set), fake_object(3)); }},
      {"ZLEV_SET_PRODUCTPROC", [t](GraphRequest* r) { r->methods->ZLEV_SET_PRODUCTPROC(r, t("Other.Path")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->productproc), "Other.Path"); }},
      {"set_graph_template", [t](GraphRequest* r) { r->methods->set_graph_template(r, t("Graphics.Summary1")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->template_name), "Quor.Borva.Graphics.Summary1"); }},
      {"set_graph_template_path", [t](GraphRequest* r) { r->methods->set_graph_template_path(r, t("Full.Name")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->template_name), "Full.Name"); }},
      {"set_graph_name", [t](GraphRequest* r) { r->methods->set_graph_name(r, t("N")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->graph_name), "N"); }},
      {"set_graph_label", [t](GraphRequest* r) { r->methods->set_graph_label(r, t("L")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->graph_label), "L"); }},
      {"set_graph_second_label", [t](GraphRequest* r) { r->methods->set_graph_second_label(r, t("S")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->graph_second_label), "S"); }},
      {"set_graph_title", [t](GraphRequest* r) { r->methods->set_graph_title(r, t("T")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->graph_title), "T"); }},
      {"set_graph_title_label", [t](GraphRequest* r) { r->methods->set_graph_title_label(r, t("TL")); },
       [](const GraphRequest* r) {
         EXPECT_EQ(text_of(r->graph_title), "TL");
         EXPECT_EQ(text_of(r->graph_label), "TL");
         // The pair of combined setters divides the labels: this one leaves the second label
         // unset, and the next leaves the first label unset.
         EXPECT_EQ(r->graph_second_label, 0u);
       }},
      {"set_graph_title_second_label", [t](GraphRequest* r) { r->methods->set_graph_title_second_label(r, t("TS")); },
       [](const GraphRequest* r) {
         EXPECT_EQ(text_of(r->graph_title), "TS");
         EXPECT_EQ(text_of(r->graph_second_label), "TS");
         EXPECT_EQ(r->graph_label, 0u);
       }},
      {"set_legend_title", [t](GraphRequest* r) { r->methods->set_legend_title(r, t("Legend")); },
       [](const GraphRequest* r) {
         EXPECT_EQ(text_of(r->legend_title), "Legend");
         // One dynamic takes two items, its name and then its value, so a count of 2 stands for a
         // single pair. The check is fatal because the items are read next.
         ASSERT_EQ(r->dynamic_count, 2);
         EXPECT_EQ(text_of(r->dynamic_items[0].value.text), "_LEGENDTITLE");
         EXPECT_EQ(r->dynamic_items[1].type, zav::ITEM_TEXT);
         EXPECT_EQ(text_of(r->dynamic_items[1].value.text), "Legend");
       }},
      {"set_response_index", [](GraphRequest* r) { r->methods->set_response_index(r, 2); },
       [](const GraphRequest* r) { EXPECT_EQ(r->response_index, 2); }},
      {"set_residual_panel_always", [](GraphRequest* r) { r->methods->set_residual_panel_always(r, 5); },
       [](const GraphRequest* r) { EXPECT_EQ(r->residual_panel_always, 5); }},
      {"set_single_regressors_only", [](GraphRequest* r) { r->methods->set_single_regressors_only(r, 6); },
       [](const GraphRequest* r) { EXPECT_EQ(r->single_regressors_only, 6); }},
      {"set_graph_alpha", [](GraphRequest* r) { r->methods->set_graph_alpha(r, 0.1); },
       [](const GraphRequest* r) {
         EXPECT_EQ(r->alpha, 0.1);
         // The level is stored twice, in the field and as the statistic _ALPHA for the graph. As
         // with dynamics, the pair counts as two items.
         ASSERT_EQ(r->stat_count, 2);
         EXPECT_EQ(text_of(r->stat_items[0].value.text), "_ALPHA");
         EXPECT_EQ(r->stat_items[1].type, zav::ITEM_DOUBLE);
         EXPECT_EQ(r->stat_items[1].value.d, 0.1);
       }},
      {"set_fit_model", [](GraphRequest* r) { r->methods->set_fit_model(r, reinterpret_cast<ModelState*>(fake_object(4))); },
       [](const GraphRequest* r) { EXPECT_EQ(static_cast<void*>(r->model), fake_object(4)); }},
      {"set_panel_cell", [](GraphRequest* r) { r->methods->set_panel_cell(r, 4); },
       [](const GraphRequest* r) { EXPECT_EQ(r->panel_cell, 4); }},
      {"set_residual_smooth", [](GraphRequest* r) { r->methods->set_residual_smooth(r, 1); },
       [](const GraphRequest* r) { EXPECT_EQ(r->residual_smooth, 1); }},
      {"set_max_group_levels", [](GraphRequest* r) { r->methods->set_max_group_levels(r, 12); },
       [](const GraphRequest* r) { EXPECT_EQ(r->max_group_levels, 12); }},
      {"set_max_class_levels", [](GraphRequest* r) { r->methods->set_max_class_levels(r, 30); },
       [](const GraphRequest* r) { EXPECT_EQ(r->max_class_levels, 30); }},
      {"set_grid_intervals", [](GraphRequest* r) { r->methods->set_grid_intervals(r, 50); },
       [](const GraphRequest* r) { EXPECT_EQ(r->grid_intervals, 50); }},
      {"set_combine_classes", [](GraphRequest* r) { r->methods->set_combine_classes(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->combine_classes, 1); }},
      {"set_knuj_statistics", [](GraphRequest* r) { r->methods->set_knuj_statistics(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->knuj_statistics, 1); }},
      {"set_class_box_plot", [](GraphRequest* r) { r->methods->set_class_box_plot(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->class_box_plot, 1); }},
      {"set_spare_flag keeps the low byte", [](GraphRequest* r) { r->methods->set_spare_flag(r, 0x1234); },
       [](const GraphRequest* r) { EXPECT_EQ(r->spare_flag, 0x34); }},
      {"set_box_plot_code", [](GraphRequest* r) { r->methods->set_box_plot_code(r, 9); },
       [](const GraphRequest* r) { EXPECT_EQ(r->box_plot_code, 9); }},
      {"set_fit_style", [](GraphRequest* r) { r->methods->set_fit_style(r, 3); },
       [](const GraphRequest* r) { EXPECT_EQ(r->fit_style, 3); }},
      {"set_original_scale", [](GraphRequest* r) { r->methods->set_original_scale(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->original_scale, 1); }},
      {"request_limits mean", [](GraphRequest* r) { r->methods->request_limits(r, LIMITS_MEAN); },
       [](const GraphRequest* r) {
         // Asking for one kind of limits must leave the other off; the two requests are separate
         // and neither implies the other.
         EXPECT_EQ(r->mean_limits, 1);
         EXPECT_EQ(r->prediction_limits, 0);
       }},
      {"request_limits prediction", [](GraphRequest* r) { r->methods->request_limits(r, LIMITS_PREDICTION); },
       [](const GraphRequest* r) {
         EXPECT_EQ(r->mean_limits, 0);
         EXPECT_EQ(r->prediction_limits, 1);
       }},
      {"request_limits 3 changes nothing", [](GraphRequest* r) { r->methods->request_limits(r, 3); },
       [](const GraphRequest* r) {
         // A kind of 3 is not read as both kinds together: both flags stay 0.
         EXPECT_EQ(r->mean_limits, 0);
         EXPECT_EQ(r->prediction_limits, 0);
       }},
      {"set_display_missing", [](GraphRequest* r) { r->methods->set_display_missing(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->display_missing, 1); }},
      {"set_standardization", [](GraphRequest* r) { r->methods->set_standardization(r, centres, scales); },
       [](const GraphRequest* r) {
         // The caller's arrays are held by address, not copied, so they have to outlive the
         // request's use of them. Giving them also turns standardization on.
         EXPECT_EQ(r->centers, centres);
         EXPECT_EQ(r->scales, scales);
         EXPECT_EQ(r->standardize, 1);
       }},
      {"suppress_limits", [](GraphRequest* r) { r->methods->suppress_limits(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->no_limits, 1); }},
      {"suppress_diagnostics_panel", [](GraphRequest* r) { r->methods->suppress_diagnostics_panel(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->no_diagnostics_panel, 1); }},
      {"suppress_influence_statistics", [](GraphRequest* r) { r->methods->suppress_influence_statistics(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->no_influence_statistics, 1); }},
      {"suppress_fit_plot", [](GraphRequest* r) { r->methods->suppress_fit_plot(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->no_fit_plot, 1); }},
      {"suppress_residual_panel", [](GraphRequest* r) { r->methods->suppress_residual_panel(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->no_residual_panel, 1); }},
      {"set_last_plot", [](GraphRequest* r) { r->methods->set_last_plot(r, 7); },
       [](const GraphRequest* r) { EXPECT_EQ(r->last_plot, 7); }},
      {"set_unpack_all returns 1",
       [](GraphRequest* r) { EXPECT_EQ(r->methods->set_unpack_all(r), 1); },
       [](const GraphRequest* r) {
         // The general switch also raises the flags of the two panel kinds, so code that looks at
         // one of those sees the choice without testing the general one.
         EXPECT_EQ(r->unpack, 1);
         EXPECT_EQ(r->unpack_diagnostics, 1);
         EXPECT_EQ(r->unpack_residuals, 1);
       }},
      {"clear_unpack_all returns 0",
       [](GraphRequest* r) {
         // Raised first, since a new request might already hold zeros and the clearing would then
         // prove nothing.
         r->methods->set_unpack_all(r);
         EXPECT_EQ(r->methods->clear_unpack_all(r), 0);
       },
       [](const GraphRequest* r) {
         EXPECT_EQ(r->unpack, 0);
         EXPECT_EQ(r->unpack_diagnostics, 0);
         EXPECT_EQ(r->unpack_residuals, 0);
       }},
      {"set_unpack_diagnostics", [](GraphRequest* r) { r->methods->set_unpack_diagnostics(r); },
       [](const GraphRequest* r) {
         // Unpacking one kind of panel must not raise the general flag, or the other panels would
         // be unpacked too.
         EXPECT_EQ(r->unpack_diagnostics, 1);
         EXPECT_EQ(r->unpack, 0);
       }},
      {"set_unpack_residuals", [](GraphRequest* r) { r->methods->set_unpack_residuals(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->unpack_residuals, 1); }},
      {"set_label_outliers", [](GraphRequest* r) { r->methods->set_label_outliers(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->label_outliers, 1); }},
      {"set_panel_columns", [](GraphRequest* r) { r->methods->set_panel_columns(r, 3); },
       [](const GraphRequest* r) { EXPECT_EQ(r->panel_columns, 3); }},
      {"set_panel_rows", [](GraphRequest* r) { r->methods->set_panel_rows(r, 2); },
       [](const GraphRequest* r) { EXPECT_EQ(r->panel_rows, 2); }},
      {"set_panel_grouped", [](GraphRequest* r) { r->methods->set_panel_grouped(r); },
       [](const GraphRequest* r) { EXPECT_EQ(r->panel_group_flag, 1); }},
      {"set_data_array_item_a", [](GraphRequest* r) { r->methods->set_data_array_item_a(r, fake_object(5)); },
       [](const GraphRequest* r) { EXPECT_EQ(r->data_array_item_a, fake_object(5)); }},
      {"set_data_array_item_b", [](GraphRequest* r) { r->methods->set_data_array_item_b(r, fake_object(6)); },
       [](const GraphRequest* r) { EXPECT_EQ(r->data_array_item_b, fake_object(6)); }},
      {"set_data_array", [](GraphRequest* r) { r->methods->set_data_array(r, array, 2); },
       [](const GraphRequest* r) {
         // The array stays the caller's: its address and length are stored, and its entries are
         // not copied.
         EXPECT_EQ(r->data_array, array);
         EXPECT_EQ(r->data_array_count, 2);
       }},
      {"set_dependent_name", [t](GraphRequest* r) { r->methods->set_dependent_name(r, t("y")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->dependent_name), "y"); }},
      {"set_dependent_label", [t](GraphRequest* r) { r->methods->set_dependent_label(r, t("Y label")); },
       [](const GraphRequest* r) { EXPECT_EQ(text_of(r->dependent_label), "Y label"); }},
  };
}

// A fresh request for every case keeps a value left by one setter from satisfying the check of
// another.
TEST(GraphMethodTable, EverySetterStoresWhatItSays) {
  for (const SetterCase& c : setter_cases()) {
    SCOPED_TRACE(c.name);
    auto run = run_with_request([&](GraphRequest* request) {
      // Kept because a case may replace the output object with a made-up address; it is put back
      // before the request is destroyed.
      HostObject* output = request->output_object;
      c.call(request);
      c.check(request);
      // The destroy at the end sends nothing through a fake output object.
      request->output_object = output;
    });
    EXPECT_TRUE(run.clean());
  }
}

TEST(GraphMethodTable, SlotsHoldTheOperationsInTheirOrder) {
  run_with_request([](GraphRequest* request) {
    // Reads the table as an array of pointers, which holds only while it consists of function
    // pointers without gaps. A member of another kind or size would shift the slots after it.
    auto* methods = reinterpret_cast<void* const*>(request->methods);
    auto* renderers = reinterpret_cast<void* const*>(request->renderers);
    auto* accessors = reinterpret_cast<void* const*>(request->accessors);
    // A slot without a function would otherwise show up only when some caller reached it; the slot
    // number is printed to tell which one it is.
    for (int32_t slot = 0; slot < GRAPH_METHOD_COUNT; ++slot) EXPECT_NE(methods[slot], nullptr) << slot;
    for (int32_t slot = 0; slot < GRAPH_RENDERER_COUNT; ++slot) EXPECT_NE(renderers[slot], nullptr) << slot;
    for (int32_t slot = 0; slot < GRAPH_ACCESSOR_COUNT; ++slot) EXPECT_NE(accessors[slot], nullptr) << slot;
    // A few slots as the table lists them.
    EXPECT_EQ(methods[0], reinterpret_cast<void*>(&set_graph_output));
    // The samples are spread from the first slot to slot 67, so inserting or removing a method in
    // between moves at least the later ones and is noticed.
    EXPECT_EQ(methods[7], reinterpret_cast<void*>(&ZLEV_SET_PRODUCTPROC));
    EXPECT_EQ(methods[18], reinterpret_cast<void*>(&set_legend_title));
    EXPECT_EQ(methods[41], reinterpret_cast<void*>(&request_limits));
    EXPECT_EQ(methods[62], reinterpret_cast<void*>(&add_plot_to_panel));
    EXPECT_EQ(methods[67], reinterpret_cast<void*>(&set_dependent_label));
    EXPECT_EQ(renderers[0], reinterpret_cast<void*>(&emit_graph));
    // Slot 4 follows the three fit builders, whose own slots 1 to 3 are checked in the next test.
    EXPECT_EQ(renderers[4], reinterpret_cast<void*>(&begin_panel_series));
  });
}

TEST(GraphMethodTable, SlotsOfTheFitBuildersHoldTheirEntries) {
  auto run = run_with_request([](GraphRequest* request) {
    auto* const* renderers = reinterpret_cast<void* const*>(request->renderers);
    EXPECT_EQ(renderers[1], reinterpret_cast<void*>(&emit_fit_diagnostics));
    EXPECT_EQ(renderers[2], reinterpret_cast<void*>(&emit_fit_plot));
    EXPECT_EQ(renderers[3], reinterpret_cast<void*>(&emit_surface_plot));
    // Without a model the fit plot has nothing to draw.
    request->renderers->emit_fit_plot(request, 0, 0, nullptr);
    request->renderers->emit_surface_plot(request, 0, 0, 0);
  });
  EXPECT_EQ(run.internal_errors(""), 0);
  // Calls without a model must return quietly: no graph may reach the recording, not even an empty
  // one.
  EXPECT_TRUE(run.graphs().empty());
}

TEST(GraphRequestLife, CreateSetsTheDefaults) {
  auto run = run_with_request([](GraphRequest* request) {
    EXPECT_EQ(text_of(request->productproc), graph_test::kProductPath);
    EXPECT_EQ(request->data_object_count, 0);
    // Room for three objects is made at creation, while the count stays 0 until something is
    // attached.
    EXPECT_EQ(request->data_object_capacity, 3);
    ASSERT_NE(request->data_objects, nullptr);
    // The unused slots must be null, because a slot skipped by a later attach is counted and sent
    // as an empty entry.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(request->data_objects[k], nullptr);
    EXPECT_EQ(request->dynamic_count, 0);
    EXPECT_EQ(request->stat_count, 0);
    // The item arrays do not exist yet, unlike the data objects; they come with the first pair
    // added.
    EXPECT_EQ(request->dynamic_items, nullptr);
    EXPECT_EQ(request->stat_items, nullptr);
    // Defaults that set_max_group_levels and set_max_class_levels replace.
    EXPECT_EQ(request->max_group_levels, 10);
    EXPECT_EQ(request->max_class_levels, 25);
    EXPECT_EQ(request->alpha, 0.0);
    EXPECT_EQ(request->panel, nullptr);
    // The request has a pool of its own, which has to be released along with it.
    EXPECT_NE(request->pool, nullptr);
  });
  EXPECT_TRUE(run.clean());
}

TEST(GraphRequestLife, ResetKeepsOptionsAndEmptiesTheGraph) {
  auto run = run_with_request([](GraphRequest* request) {
    HostObject* array[1] = {fake_object(9)};
    // Stored with the product path in front, so the check after the reset also shows that the path
    // is not added a second time.
    request->methods->set_graph_template(request, text("Graphics.HistDens1"));
    request->methods->set_unpack_all(request);
    request->methods->set_graph_data_set(request, reinterpret_cast<zav::DatasetHandle*>(fake_object(3)));
    request->methods->set_data_array(request, array, 1);
    request->methods->set_graph_name(request, text("n"));
    request->methods->set_graph_title(request, text("t"));
    request->methods->set_graph_label(request, text("l"));
    request->methods->set_graph_second_label(request, text("s"));
    request->methods->set_legend_title(request, text("legend"));
    request->methods->set_graph_alpha(request, 0.05);
    request->methods->attach_graph_data(request, fake_object(1), 0);
    // Two objects are attached so that the reset has both a count and filled slots to clear.
    request->methods->attach_graph_data(request, fake_object(2), 1);
    // Left open on purpose: the reset itself must close it, as the recording shows at the end.
    request->methods->open_graph_group(request, text("group"));

    reset_graph_request(request);

    // From here to the level of 0.05 are settings that hold for a whole series of graphs and must
    // survive; what follows belongs to one graph and must be gone.
    EXPECT_EQ(text_of(request->template_name), "Quor.Borva.Graphics.HistDens1");
    EXPECT_EQ(text_of(request->productproc), graph_test::kProductPath);
    EXPECT_EQ(request->unpack, 1);
    EXPECT_EQ(request->unpack_residuals, 1);
    EXPECT_EQ(static_cast<void*>(request->data_set), fake_object(3));
    EXPECT_EQ(request->data_array, array);
    // The title stays in its field although the dynamic that set_legend_title had added is dropped
    // with the others.
    EXPECT_EQ(text_of(request->legend_title), "legend");
    // Likewise the level stays while its _ALPHA statistic goes; stat_count is 0 below.
    EXPECT_EQ(request->alpha, 0.05);
    EXPECT_EQ(request->data_object_count, 0);
    EXPECT_EQ(request->data_object_capacity, 3);
    // Checks the slots themselves and not just the count, since a stale object in slot 0 would be
    // sent as soon as a higher index was attached.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(request->data_objects[k], nullptr);
    EXPECT_EQ(request->dynamic_count, 0);
    EXPECT_EQ(request->stat_count, 0);
    EXPECT_EQ(request->graph_name, 0u);
    EXPECT_EQ(request->graph_title, 0u);
    EXPECT_EQ(request->graph_label, 0u);
    EXPECT_EQ(request->graph_second_label, 0u);
    // A pointer left here would be closed a second time by the next open or by the destroy.
    EXPECT_EQ(request->own_group, nullptr);
  });
  EXPECT_TRUE(run.clean());
  ASSERT_EQ(run.recording->groups.size(), 1u);
  EXPECT_EQ(run.recording->groups[0].name, "group");
  // Closed before any graph was sent, as nothing was emitted in this run.
  EXPECT_EQ(run.recording->groups[0].closed_at, 0);
}

TEST(GraphRequestLife, AttachGrowsTheArrayAndCountsTheHighestIndex) {
  auto run = run_with_request([](GraphRequest* request) {
    // Index 5 lies beyond the three slots made at creation, so the array has to grow to index + 1
    // = 6.
    request->methods->attach_graph_data(request, fake_object(5), 5);
    EXPECT_EQ(request->data_object_capacity, 6);
    // The count is the highest index used plus one, not the number of objects: a single object at
    // index 5 counts as 6.
    EXPECT_EQ(request->data_object_count, 6);
    EXPECT_EQ(request->data_objects[5], fake_object(5));
    // Attaching slot 0 after a higher slot keeps both counted (the fit
    // builders attach slot 1 first, then slot 0).
    request->methods->attach_graph_data(request, fake_object(0), 0);
    // A count set from the latest index alone would fall to 1 here and lose the object in slot 5.
    EXPECT_EQ(request->data_object_count, 6);
    EXPECT_EQ(request->data_objects[0], fake_object(0));
    EXPECT_EQ(request->data_objects[5], fake_object(5));
    // A negative index is refused.
    request->methods->attach_graph_data(request, fake_object(9), -1);
    // Neither the count nor the capacity moves, so the refusal comes before any change to the
    // array.
    EXPECT_EQ(request->data_object_count, 6);
    EXPECT_EQ(request->data_object_capacity, 6);
  });
  EXPECT_TRUE(run.clean());
}

TEST(GraphRequestLife, AttachAfterResetBelowTheOldCapacityStaysInsideTheArray) {
  // Reset gives a 3-entry array; attaching at 4 must grow it again, not
  // write past it (AddressSanitizer and the host's block checks see it).
  auto run = run_with_request([](GraphRequest* request) {
    // Grows the array to eight slots, so that the request has a larger capacity behind it than the
    // one the reset must leave.
    request->methods->attach_graph_data(request, fake_object(7), 7);
    reset_graph_request(request);
    EXPECT_EQ(request->data_object_capacity, 3);
    request->methods->attach_graph_data(request, fake_object(4), 4);
    // Were the old capacity of 8 still recorded, index 4 would look as if it fitted and no growth
    // would take place. With 3 recorded, the array grows to 4 + 1 = 5.
    EXPECT_EQ(request->data_object_capacity, 5);
    EXPECT_EQ(request->data_object_count, 5);
    // Asks the host about the block itself, because the recorded capacity could read 5 over an
    // array that is still shorter.
    EXPECT_TRUE(platform::inside_host_block(&request->data_objects[4], sizeof(HostObject*)));
    // Slots passed over while growing must be null as well.
    EXPECT_EQ(request->data_objects[0], nullptr);
  });
  EXPECT_TRUE(run.clean());
}

TEST(GraphRequestLife, GroupsOpenOnTheOutputObjectAndAreClosedBeforeTheyAreReplaced) {
  // The caller's own place for a group, kept apart from the request's own_group and declared out
  // here so that it outlives the request.
  HostObject* handle = nullptr;
  auto run = run_with_request([&](GraphRequest* request) {
    request->methods->open_graph_group(request, text("first"));
    HostObject* first = request->own_group;
    ASSERT_NE(first, nullptr);
    // Opening a second own group must first close the one it replaces, for the request has a
    // single place to remember it by.
    request->methods->open_graph_group_labeled(request, text("second"), text("Second label"));
    EXPECT_NE(request->own_group, first);
    // Opened into the caller's place, so "second" stays open beneath it as the request's own
    // group.
    request->methods->open_graph_group_handle(request, &handle, text("third"), text("Third label"));
    ASSERT_NE(handle, nullptr);
    // Closed before the own group, in the reverse of the order of opening. The place is set to
    // null, which is what makes the repeated call below harmless.
    close_graph_group(request, &handle);
    EXPECT_EQ(handle, nullptr);
    close_graph_group(request, &handle);  // an empty place: nothing
    close_own_graph_group(request);
    EXPECT_EQ(request->own_group, nullptr);
    // destroy closes a group still open
    request->methods->open_graph_group(request, text("fourth"));
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.recording->violations.empty());
  const auto& groups = run.recording->groups;
  // Four opens must give four records; being fatal, it also guards the indexing that follows.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "first");
  // A group opened without a label is recorded with an empty one, not with its name.
  EXPECT_EQ(groups[0].label, "");
  EXPECT_EQ(groups[1].label, "Second label");
  EXPECT_EQ(groups[2].label, "Third label");
  // "fourth" has no close in the body, so its record shows that the destroy closed it.
  for (const auto& g : groups) EXPECT_GE(g.closed_at, 0) << g.name;
}

TEST(GraphRequestLife, SetTemplateWithoutProductPathLogsAndGoesOn) {
  auto run = run_with_request([](GraphRequest* request) {
    // A handle of 0 takes away the product path that the fixture gave at creation.
    request->methods->ZLEV_SET_PRODUCTPROC(request, 0);
    zav::TextHandle made = request->methods->set_graph_template(request, text("Graphics.Summary1"));
    EXPECT_EQ(made, request->template_name);
    // With an empty path the dot that joins the two parts is still written, so the name begins
    // with it: "" + "." + "Graphics.Summary1".
    EXPECT_EQ(text_of(request->template_name), ".Graphics.Summary1");
  });
  bool logged = false;
  // Looks through the whole log, as the message need not be its first or last entry.
  for (const auto& e : run.result.log) logged |= e.text == "Set ZLEV_SET_PRODUCTPROC First";
  EXPECT_TRUE(logged);
}

// A host_pool_open that refuses, for the creation failure.
int32_t refusing_pool_open(zav::HostAllocator** slot, int32_t, int32_t, int32_t, void*) {
  *slot = nullptr;
  // Reports the refusal both ways, by a return code other than 0 and by the null slot, so the
  // creation may look at either.
  return -1;
}

TEST(GraphRequestLife, CreateGivesNoneWhenThePoolOrABlockIsRefused) {
  using Service = platform::service::host_pool_open;
  // The host's own entry is saved so that it can be put back; the second half of this test needs
  // real pools.
  auto host_entry = platform::installed_entry<Service>();
  platform::install<Service>(&refusing_pool_open);
  auto refused = run_with_manager([](HostObject*) { EXPECT_EQ(create_graph_request(text("Quor.Borva")), nullptr); });
  platform::install<Service>(host_entry);
  EXPECT_TRUE(refused.clean());
  // A refused pool is answered with a null request alone; it must not also put an error into the
  // log.
  for (const auto& e : refused.result.log) EXPECT_NE(e.severity, platform::Severity::Error) << e.text;

  // Each of the six blocks of a new request refused in turn: none, and the
  // pool is not left open.
  for (int32_t nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE(nth);
    auto run = run_with_manager([nth](HostObject*) {
      // The path text is made before the failure is armed, so that its own allocations do not use
      // up the count and nth refers to the blocks of the request.
      zav::TextHandle path = text("Quor.Borva");
      platform::fail_allocation_at(nth);
      EXPECT_EQ(create_graph_request(path), nullptr);
      // A count of 0 disarms the failure, so nothing that runs after the creation is refused a
      // block.
      platform::fail_allocation_at(0);
      platform::clear_condition();
    });
    // A pool or block left behind by a creation that stopped halfway would show here, which is why
    // every one of the six positions is tried.
    EXPECT_TRUE(run.clean());
  }
}

TEST(GraphRequestLife, DestroyFreesThePoolAfterTenThousandGraphs) {
  auto run = run_with_manager([](HostObject* manager) {
    GraphRequest* request = create_graph_request(text("Quor.Borva"));
    ASSERT_NE(request, nullptr);
    request->methods->set_graph_output(request, manager);
    // The texts that do not change are made once, outside the loop, and their handles are reused
    // for all the graphs.
    const zav::TextHandle name = text("_X"), value = text("Y1"), short_name = text("Graphics.HistDens1");
    for (int32_t g = 0; g < 10000; ++g) {
      // Without the reset the 12 dynamics and the statistic would pile up from graph to graph.
      reset_graph_request(request);
      request->methods->set_graph_name(request, text("Graph"));
      // The index goes round from 0 to 4, so the array both fits its three slots and outgrows them
      // within every five graphs. A null object still counts its slot.
      request->methods->attach_graph_data(request, nullptr, g % 5);
      // The same name twelve times: pairs are added one after another, and a repeated name does
      // not replace the earlier one.
      for (int32_t k = 0; k < 12; ++k) add_graph_dynamic(request, name, value);
      add_graph_statistic(request, name, g);
      emit_graph(request, short_name);
    }
    // Destroying reports 0 on success; it has to give back what ten thousand rounds of growing and
    // resetting used.
    EXPECT_EQ(destroy_graph_request(request), 0);
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.recording->violations.empty());
  ASSERT_EQ(run.graphs().size(), 10000u);
  // The 12 dynamics added in the loop and the _TITLE that emit_graph adds. A larger number would
  // mean that dynamics of earlier graphs had survived a reset.
  EXPECT_EQ(run.graphs().back()->dynamics.size(), 13u);
  EXPECT_EQ(run.graphs().back()->data.size(), 5u);  // the last graph attached at index 4
}

}  // namespace
