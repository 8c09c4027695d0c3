// emit_graph through the host's graph capture: one row per form, each with
// the exact items (tags and types) that reach the output manager, the head
// texts with their fallbacks, the template, the pairs and the data drawn from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/session.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/graph_fixture.h"
#include "host/host_services.h"

using graph_test::text;
using zav::HostObject;
using platform::output::Attribute;
using platform::output::AttributeValue;
using platform::output::ItemShape;
using namespace zav;  // tags and item types

namespace {

// What a row's set-up may use: the manager's two output data objects and an
// opened data set.
struct Env {
  HostObject* stats;     // reference "GraphDataStats#1"
  HostObject* obs;       // reference "GraphDataObs#1"
  DatasetHandle* data_set;
};

Attribute num(const char* name, double v) { return {name, AttributeValue{ITEM_DOUBLE, 0, v, ""}}; }
Attribute txt(const char* name, const char* v) { return {name, AttributeValue{ITEM_TEXT, 0, 0.0, v}}; }
Attribute integer(const char* name, int64_t v) { return {name, AttributeValue{ITEM_INT, v, 0.0, ""}}; }

std::string show(const std::vector<Attribute>& pairs) {
  std::string s;
  for (const Attribute& p : pairs) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", p.value.number);
    s += p.name + "=" + std::to_string(p.value.item_type) + ":" +
         (p.value.item_type == ITEM_TEXT ? "'" + p.value.text + "'"
          : p.value.item_type == ITEM_DOUBLE ? std::string(number)
                                             : std::to_string(p.value.integer)) +
         "; ";
  }
  return s;
}

const std::vector<ItemShape> kHead = {
    {TAG_NAME, ITEM_TEXT}, {TAG_LABEL, ITEM_TEXT}, {TAG_SECOND_LABEL, ITEM_TEXT}, {TAG_TEMPLATE, ITEM_TEXT}};
const std::vector<ItemShape> kListsTail = {{TAG_ATTR_NAME, ITEM_TEXT},
                                           {TAG_ATTR_VALUE, ITEM_INT},
                                           {TAG_ATTRIBUTE_LIST, ITEM_LIST},
                                           {TAG_ATTRIBUTE_LIST, ITEM_LIST}};

std::vector<ItemShape> shapes(std::vector<ItemShape> middle, const std::vector<ItemShape>& tail) {
  std::vector<ItemShape> all = kHead;
  all.insert(all.end(), middle.begin(), middle.end());
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

std::vector<ItemShape> box_shapes() {
  std::vector<ItemShape> tail;
  for (int k = 0; k < 10; ++k) tail.insert(tail.end(), {{TAG_ATTR_NAME, ITEM_TEXT}, {TAG_ATTR_VALUE, ITEM_TEXT}});
  tail.insert(tail.end(), {{TAG_ATTR_NAME, ITEM_TEXT}, {TAG_ATTR_VALUE, ITEM_INT}});
  for (int k = 0; k < 2; ++k) tail.insert(tail.end(), {{TAG_ATTR_NAME, ITEM_TEXT}, {TAG_ATTR_VALUE, ITEM_DOUBLE}});
  return shapes({{TAG_DATA_OBJECTS, ITEM_TEXT}, {TAG_CATEGORY_COLUMN, ITEM_TEXT}, {TAG_BOX_CODE, ITEM_INT}}, tail);
}

// A fitted model as the box form reads it: two responses, so that the
// response index has to step over a whole entry.
struct FakeModel {
  void* host_context = nullptr;
  int32_t response_count = 2;
  unsigned char* responses = nullptr;
  unsigned char entries[2][144] = {};
  VariableInfo variables[2] = {};

  FakeModel() {
    responses = &entries[0][0];
    VariableInfo* first = &variables[0];
    VariableInfo* second = &variables[1];
    std::memcpy(entries[0], &first, sizeof first);
    std::memcpy(entries[1], &second, sizeof second);
    variables[0].name = "height";
    variables[0].name_length = 6;
    variables[0].label = "Height (cm)";
    variables[0].label_length = 11;
    variables[1].name = "weightXXX";  // only the first name_length characters count
    variables[1].name_length = 6;
  }
};

FakeModel fake_model;
FitPlotInfo fit_info;

std::vector<Attribute> box_pairs(const char* label, const char* name, const char* data_label, int64_t show,
                                 double f, double p) {
  return {txt("_Y_OBS", "_YVAR"),
          txt("_XVAR_OBS", "_XCLAS_OBS"),
          txt("_RESPONSELABEL", label),
          txt("_RESPONSENAME", name),
          txt("_YLABEL", label),
          txt("_SHORTYLABEL", name),
          txt("_XLABEL", "Treatment group"),
          txt("_SHORTXLABEL", "group"),
          txt("_DATALABEL", data_label),
          txt("_WEIGHT", "Weight"),
          integer("_SHOWINSET", show),
          num(show ? "_OVERALLF" : "_KNUJF", f),
          num(show ? "_OVERALLP" : "_KNUJP", p)};
}

void set_box(GraphRequest* r, const Env& env, int32_t response, double f) {
  fit_info.class_label = text("Treatment group");
  fit_info.class_name = text("group");
  fit_info.overall_f = f;
  fit_info.overall_p = 0.25;
  r->fit_plot = &fit_info;
  r->methods->set_fit_model(r, reinterpret_cast<ModelState*>(&fake_model));
  r->methods->set_response_index(r, response);
  r->methods->set_box_plot_code(r, 3);
  r->category_column = text("_XCLAS_OBS");
  r->box_plot_message = 1;
  r->methods->attach_graph_data(r, env.obs, 0);
  r->methods->attach_graph_data(r, env.stats, 1);
  // The other forms' data are there too: the box form wins over all.
  r->methods->set_graph_data_set(r, env.data_set);
  static HostObject* array[1];
  array[0] = env.stats;
  r->methods->set_data_array(r, array, 1);
}

struct EmitCase {
  const char* form;
  std::function<void(GraphRequest*, const Env&)> setup;
  const char* short_name;  // null: emit without one
  int32_t message;
  std::vector<ItemShape> items;
  const char* label;
  const char* second_label;
  const char* template_name;
  std::vector<Attribute> inline_pairs;
  std::vector<Attribute> statistics;
  std::vector<Attribute> dynamics;
  std::vector<std::string> data;
  const char* data_item_a;
  const char* data_item_b;
  const char* data_set;  // null: no data set sent
};

std::vector<EmitCase> emit_cases() {
  const std::vector<Attribute> dummy_pair = {integer("DummyZregScalar", 1)};
  return {
      {"data objects, empty lists, only a title",
       [](GraphRequest* r, const Env& env) {
         r->methods->set_graph_name(r, text("Histogram"));
         r->methods->set_graph_title(r, text("Distribution of y"));
         r->methods->attach_graph_data(r, env.stats, 0);
         r->methods->attach_graph_data(r, env.obs, 1);
       },
       "Graphics.HistDens1", MSG_EMIT_GRAPH, shapes({{TAG_DATA_OBJECTS, ITEM_ARRAY}}, kListsTail),
       "Distribution of y", "Distribution of y", "Quor.Borva.Graphics.HistDens1", dummy_pair,
       {num("DummyZregScalar", 0.0)}, {num("DummyZregScalar", 0.0), txt("_TITLE", "Distribution of y")},
       {"GraphDataStats#1", "GraphDataObs#1"}, "", "", nullptr},
      {"data objects, nothing set: the title pair is sent empty",
       [](GraphRequest*, const Env&) {}, "Graphics.Summary1", MSG_EMIT_GRAPH,
       shapes({{TAG_DATA_OBJECTS, ITEM_ARRAY}}, kListsTail), "", "", "Quor.Borva.Graphics.Summary1", dummy_pair,
       {num("DummyZregScalar", 0.0)}, {num("DummyZregScalar", 0.0), txt("_TITLE", "")}, {}, "", "", nullptr},
      {"data set wins over data objects; the label stands in for the second label",
       [](GraphRequest* r, const Env& env) {
         r->methods->set_graph_title(r, text("T"));
         r->methods->set_graph_label(r, text("Label"));
         r->methods->attach_graph_data(r, env.stats, 0);
         r->methods->set_graph_data_set(r, env.data_set);
         add_graph_dynamic(r, text("_Y"), text("Y1"));
         add_graph_statistic(r, text("_MEAN"), 2.5);
       },
       "Graphics.QQ", MSG_EMIT_GRAPH, shapes({{TAG_GRAPH_DATASET, ITEM_POINTER}}, kListsTail), "Label", "Label",
       "Quor.Borva.Graphics.QQ", dummy_pair, {num("_MEAN", 2.5)}, {txt("_Y", "Y1"), txt("_TITLE", "T")}, {}, "", "",
       "CLASS"},
      {"data array wins over a data set; its first entry stands in for both items",
       [](GraphRequest* r, const Env& env) {
         static HostObject* array[2];
         array[0] = env.obs;
         array[1] = env.stats;
         r->methods->set_graph_title(r, text("T"));
         r->methods->set_graph_label(r, text("Label"));
         r->methods->set_graph_second_label(r, text("Second"));
         r->methods->set_graph_template_path(r, text("Full.Template"));
         r->methods->set_graph_data_set(r, env.data_set);
         r->methods->set_data_array(r, array, 2);
         add_graph_dynamic_number(r, text("_N"), 7.0);
       },
       nullptr, MSG_EMIT_GRAPH,
       shapes({{TAG_DATA_ARRAY, ITEM_ARRAY}, {TAG_DATA_ITEM_A, ITEM_TEXT}, {TAG_DATA_ITEM_B, ITEM_TEXT}}, kListsTail),
       "Label", "Second", "Full.Template", dummy_pair, {num("DummyZregScalar", 0.0)},
       {num("_N", 7.0), txt("_TITLE", "T")}, {"GraphDataObs#1", "GraphDataStats#1"}, "GraphDataObs#1",
       "GraphDataObs#1", nullptr},
      {"data array with both items set",
       [](GraphRequest* r, const Env& env) {
         static HostObject* array[1];
         array[0] = env.obs;
         r->methods->set_data_array(r, array, 1);
         r->methods->set_data_array_item_a(r, env.stats);
         r->methods->set_data_array_item_b(r, env.stats);
       },
       "Graphics.Agreement", MSG_EMIT_GRAPH,
       shapes({{TAG_DATA_ARRAY, ITEM_ARRAY}, {TAG_DATA_ITEM_A, ITEM_TEXT}, {TAG_DATA_ITEM_B, ITEM_TEXT}}, kListsTail),
       "", "", "Quor.Borva.Graphics.Agreement", dummy_pair, {num("DummyZregScalar", 0.0)},
       {num("DummyZregScalar", 0.0), txt("_TITLE", "")}, {"GraphDataObs#1"}, "GraphDataStats#1",
       "GraphDataStats#1", nullptr},
      {"box form wins over all, with the inset and ID labels",
       [](GraphRequest* r, const Env& env) {
         set_box(r, env, 0, 4.5);
         r->id_count = 1;
       },
       "Graphics.FitBoxPlot", MSG_EMIT_BOX_GRAPH, box_shapes(), "", "", "Quor.Borva.Graphics.FitBoxPlot",
       box_pairs("Height (cm)", "height", "_ID1", 1, 4.5, 0.25), {}, {}, {"GraphDataObs#1"}, "", "", nullptr},
      {"box form of the second response, no label, knuj names",
       [](GraphRequest* r, const Env& env) {
         set_box(r, env, 1, 4.5);
         r->methods->set_knuj_statistics(r);
       },
       "Graphics.FitBoxPlot", MSG_EMIT_BOX_GRAPH, box_shapes(), "", "", "Quor.Borva.Graphics.FitBoxPlot",
       box_pairs("weight", "weight", "Observation", 0, 4.5, 0.25), {}, {}, {"GraphDataObs#1"}, "", "", nullptr},
      {"box form with an F that is not computed",
       [](GraphRequest* r, const Env& env) { set_box(r, env, 0, FIT_PLOT_NOT_COMPUTED); },
       "Graphics.FitBoxPlot", MSG_EMIT_BOX_GRAPH, box_shapes(), "", "", "Quor.Borva.Graphics.FitBoxPlot",
       box_pairs("Height (cm)", "height", "Observation", 0, -1.0, 0.25), {}, {}, {"GraphDataObs#1"}, "", "",
       nullptr},
  };
}

TEST(EmitGraph, EachFormReachesTheHostWithItsExactItems) {
  for (const EmitCase& c : emit_cases()) {
    SCOPED_TRACE(c.form);
    auto run = step_test::run_with_manager(
        [&](HostObject* manager) {
          Env env{graph_test::output_data_object(manager, "GraphDataStats"),
                  graph_test::output_data_object(manager, "GraphDataObs"), platform::data::open_for_step("CLASS")};
          ASSERT_NE(env.data_set, nullptr);
          GraphRequest* request = create_graph_request(text(graph_test::kProductPath));
          request->methods->set_graph_output(request, manager);
          c.setup(request, env);
          EXPECT_EQ(request->renderers->emit_graph(request, c.short_name ? text(c.short_name) : 0), 0);
          destroy_graph_request(request);
        },
        {.datasets = {{"CLASS", "x\n1\n2\n"}}});
    EXPECT_TRUE(run.clean());
    EXPECT_TRUE(run.recording->violations.empty());
    const auto graphs = run.graphs();
    ASSERT_EQ(graphs.size(), 1u);
    const auto& g = *graphs[0];
    EXPECT_EQ(g.message, c.message);
    EXPECT_EQ(g.items, c.items);
    EXPECT_EQ(g.label, c.label);
    EXPECT_EQ(g.second_label, c.second_label);
    EXPECT_EQ(g.template_name, c.template_name);
    EXPECT_EQ(show(g.inline_pairs), show(c.inline_pairs));
    EXPECT_EQ(show(g.statistics), show(c.statistics));
    EXPECT_EQ(show(g.dynamics), show(c.dynamics));
    EXPECT_EQ(g.data, c.data);
    EXPECT_EQ(g.data_item_a, c.data_item_a);
    EXPECT_EQ(g.data_item_b, c.data_item_b);
    EXPECT_EQ(g.has_data_set, c.data_set != nullptr);
    if (c.data_set) {
      EXPECT_EQ(g.data_set, c.data_set);
    }
    if (c.message == MSG_EMIT_BOX_GRAPH) {
      EXPECT_EQ(g.category_column, "_XCLAS_OBS");
      EXPECT_EQ(g.box_code, 3);
    }
  }
}

TEST(EmitGraph, ASecondEmissionWithoutResetSendsASecondTitle) {
  auto run = graph_test::run_with_request([](GraphRequest* request) {
    request->methods->set_graph_title(request, text("T"));
    emit_graph(request, text("Graphics.Summary1"));
    emit_graph(request, text("Graphics.Summary1"));
  });
  const auto graphs = run.graphs();
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(show(graphs[1]->dynamics),
            show({num("DummyZregScalar", 0.0), txt("_TITLE", "T"), txt("_TITLE", "T")}));
  EXPECT_EQ(graphs[1]->name, "");
}

TEST(EmitGraph, GraphsStandInTheirGroupsInOutputOrder) {
  auto run = step_test::run_with_manager([](HostObject* manager) {
    GraphRequest* request = create_graph_request(text(graph_test::kProductPath));
    request->methods->set_graph_output(request, manager);
    request->methods->open_graph_group_labeled(request, text("Outer"), text("Outer label"));
    request->methods->set_graph_name(request, text("First"));
    emit_graph(request, text("Graphics.Summary1"));
    reset_graph_request(request);  // closes the group
    request->methods->set_graph_name(request, text("Second"));
    emit_graph(request, text("Graphics.Summary1"));
    destroy_graph_request(request);
  });
  const auto graphs = run.graphs();
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0]->name, "First");
  EXPECT_EQ(graphs[0]->path, std::vector<std::string>{"Outer label"});
  EXPECT_EQ(graphs[1]->name, "Second");
  EXPECT_TRUE(graphs[1]->path.empty());
  ASSERT_EQ(run.recording->groups.size(), 1u);
  EXPECT_EQ(run.recording->groups[0].opened_at, 0);
  EXPECT_EQ(run.recording->groups[0].closed_at, 1);
}

// The template of a short name is the product path the request holds when
// it emits, joined by a dot: the same short name on another path (the path
// set again, or a request of its own) names that path's template.
TEST(EmitGraph, TheTemplateFollowsThePathOfEachEmission) {
  std::vector<std::string> paths;
  auto run = graph_test::run_with_request([&](GraphRequest* request) {
    const zav::TextHandle qq = text("Graphics.QQ1"), box = text("Graphics.Box1");
    emit_graph(request, qq);
    emit_graph(request, box);
    request->methods->ZLEV_SET_PRODUCTPROC(request, text("Quor.Other"));
    emit_graph(request, qq);
    request->methods->ZLEV_SET_PRODUCTPROC(request, text("Quor.Borva"));
    emit_graph(request, qq);
    GraphRequest* other = create_graph_request(text("Quor.Third"));
    ASSERT_NE(other, nullptr);
    other->methods->set_graph_output(other, request->output_object);
    emit_graph(other, qq);
    destroy_graph_request(other);
  });
  for (const auto* g : run.graphs()) paths.push_back(g->template_name);
  const std::vector<std::string> expected = {"Quor.Borva.Graphics.QQ1", "Quor.Borva.Graphics.Box1",
                                             "Quor.Other.Graphics.QQ1", "Quor.Borva.Graphics.QQ1",
                                             "Quor.Third.Graphics.QQ1"};
  EXPECT_EQ(paths, expected);
}

}  // namespace
