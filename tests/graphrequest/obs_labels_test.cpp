// Observation labels and accessors: ID variables sized from the model's data
// set, the caller's pointers and cutoffs chosen by name, external
// coefficients and the shared statistics record, each made once per request.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/session.h"
#include "graphrequest/graph_fixture.h"
#include "graphrequest/obs_labels.h"
#include "host/host_services.h"
#include "modelling/design/model_state.h"
#include "modelling/numeric/obs_statistics.h"

using namespace zav;

using step_test::run_with_manager;
using graph_test::run_with_request;
using graph_test::text;

namespace {

// ID data: NAME is character of length 5, CODE character of length 12, N
// numeric.
constexpr const char* kIdData = "NAME,CODE,N\nabcde,abcdefghijkl,1\nfg,h,2\n";

// A model that has only its data context: all that set_id_variables reads.
struct DataOnlyModel {
  zav::ModelDataContext context{};
  // Its host_context must point at the context above before the request uses the model, since the
  // data set is reached through it.
  zav::ModelState state{};
};

// A failed lookup is reported under the variable's name but does not stop the test; the number
// returned is then whatever the host left, at first -1.
int32_t variable_number(zav::DatasetHandle* ds, const char* name) {
  int32_t number = -1;
  EXPECT_EQ(host_find_variable(ds, name, static_cast<int32_t>(std::strlen(name)), &number, 0), 0) << name;
  return number;
}

// Runs body on a request whose model reads the ID data.
step_test::StepRun with_id_model(const std::function<void(GraphRequest*, zav::DatasetHandle*)>& body) {
  return run_with_manager(
      [&](zav::HostObject* manager) {
        DataOnlyModel model;
        model.context.dataset = platform::data::open_for_step("IDS");
        // An ASSERT leaves just this lambda, so the step ends early while the calling test goes on
        // to its own checks.
        ASSERT_NE(model.context.dataset, nullptr);
        model.state.host_context = &model.context;
        GraphRequest* request = create_graph_request(text(graph_test::kProductPath));
        ASSERT_NE(request, nullptr);
        request->methods->set_graph_output(request, manager);
        // The model has to be set before body runs: without one, set_id_variables leaves the count
        // at 0 and makes no label record.
        request->methods->set_fit_model(request, &model.state);
        body(request, model.context.dataset);
        // The request holds a pointer to the local model, so it is destroyed here, while the model
        // still exists.
        destroy_graph_request(request);
      },
      {.datasets = {{"IDS", kIdData}}});
}

TEST(ObsLabels, NoIdVariablesWithoutAModelOrACount) {
  auto run = run_with_request([](GraphRequest* request) {
    EXPECT_EQ(request->accessors->get_id_values(request), nullptr);
    int32_t numbers[2] = {0, 1};
    request->methods->set_id_variables(request, 2, numbers);  // no model yet
    EXPECT_EQ(request->id_count, 0);
    EXPECT_EQ(request->obs_labels, nullptr);
  });
  EXPECT_TRUE(run.clean());

  auto counted = with_id_model([](GraphRequest* request, zav::DatasetHandle*) {
    int32_t numbers[1] = {0};
    // The variable number itself is acceptable here; it is the count of 0, and then of -1, that
    // makes the call leave the request without ID variables.
    request->methods->set_id_variables(request, 0, numbers);
    EXPECT_EQ(request->id_count, 0);
    EXPECT_EQ(request->obs_labels, nullptr);
    request->methods->set_id_variables(request, -1, numbers);
    EXPECT_EQ(request->id_count, 0);
    EXPECT_EQ(request->obs_labels, nullptr);
    EXPECT_EQ(request->accessors->get_id_values(request), nullptr);
  });
  EXPECT_TRUE(counted.clean());
}

TEST(ObsLabels, IdBufferHoldsEachValueInSlotsRoundedToEightBytes) {
  struct Case {
    std::vector<const char*> names;
    // The width in bytes and the type of the first variable's slot, and the length of the whole
    // buffer. Type 1 is numeric and type 2 is character.
    int32_t first_width, first_type, total;
  };
  // A slot is the variable's length rounded up to a multiple of eight: 5 becomes 8, 12 becomes 16,
  // and a numeric takes 8. N, CODE and NAME together need 8 + 16 + 8 = 32 bytes. The two orders of
  // NAME and CODE share the total of 24 but differ in the first width.
  const Case cases[] = {
      {{"NAME", "CODE"}, 8, 2, 24},  // lengths 5 and 12
      {{"CODE", "NAME"}, 16, 2, 24},
      {{"N"}, 8, 1, 8},
      {{"N", "CODE", "NAME"}, 8, 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    auto run = with_id_model([&](GraphRequest* request, zav::DatasetHandle* ds) {
      std::vector<int32_t> numbers;
      for (const char* name : c.names) numbers.push_back(variable_number(ds, name));
      request->methods->set_id_variables(request, static_cast<int32_t>(numbers.size()), numbers.data());
      // The request keeps its own copy of the numbers.
      numbers.assign(numbers.size(), -7);
      EXPECT_EQ(request->id_count, static_cast<int32_t>(c.names.size()));
      ASSERT_NE(request->obs_labels, nullptr);
      EXPECT_EQ(request->obs_labels->first_id_width, c.first_width);
      EXPECT_EQ(request->obs_labels->first_id_type, c.first_type);
      // The number is looked up again because the caller's vector now holds -7 throughout; a
      // request that had kept the vector's address would show -7 here.
      EXPECT_EQ(request->id_variables[0], variable_number(ds, c.names[0]));
      uint8_t* values = request->accessors->get_id_values(request);
      ASSERT_NE(values, nullptr);
      EXPECT_EQ(values, request->obs_labels->id_values);
      // The buffer spans every slot (written end to end, read under ASan).
      std::memset(values, 'v', static_cast<size_t>(c.total));
      // The last byte of the last slot: index 23 for a total of 24. A buffer sized from unrounded
      // lengths, 5 + 12 = 17, would end before it.
      EXPECT_EQ(values[c.total - 1], 'v');
      // A second call replaces the buffer.
      request->methods->set_id_variables(request, 1, &numbers[0]);
    });
    EXPECT_TRUE(run.clean());
  }
}

TEST(ObsLabels, RefusedIdVariablesLabelByObservationNumber) {
  auto run = with_id_model([](GraphRequest* request, zav::DatasetHandle* ds) {
    // One good number and one bad: the whole list is refused, so no partial set of ID variables is
    // left with a count of 1.
    int32_t numbers[2] = {variable_number(ds, "NAME"), 99};  // no variable 99
    request->methods->set_id_variables(request, 2, numbers);
    EXPECT_EQ(request->id_count, 0);
    EXPECT_EQ(request->obs_labels, nullptr);
  });
  EXPECT_TRUE(run.clean());
}

TEST(ObsLabels, PointersAndCutoffsAreChosenByTheirExactName) {
  struct Case {
    const char* name;
    bool regressors, obs_number;
  };
  // The refused names are near misses: "xbar" begins with the accepted "x", and "obs" is the
  // beginning of "obsnum". Matching by prefix in either direction would fail here.
  const Case pointer_cases[] = {
      {"x", true, false}, {"obsnum", false, true}, {"xbar", false, false}, {"obs", false, false}, {"", false, false},
  };
  for (const Case& c : pointer_cases) {
    SCOPED_TRACE(c.name);
    auto run = run_with_request([&](GraphRequest* request) {
      double cell = 0;
      request->methods->set_obs_label_pointer(request, c.name, &cell);
      // The label record is made whatever the name, even an empty one; an unknown name just leaves
      // both pointers null.
      ASSERT_NE(request->obs_labels, nullptr);
      EXPECT_EQ(request->obs_labels->regressor_values, c.regressors ? &cell : nullptr);
      EXPECT_EQ(request->obs_labels->obs_number, c.obs_number ? &cell : nullptr);
    });
    EXPECT_TRUE(run.clean());
  }

  struct Cutoff {
    const char* name;
    double leverage, rstudent, cooks;
  };
  // Each accepted name must set its own cutoff and leave the other two at 0. "CooksD" is cut short
  // and "LeverageCutoffs" is one character too long, so both must leave all three at 0.
  const Cutoff cutoff_cases[] = {
      {"CooksDCutoff", 0, 0, 3.5},   {"LeverageCutoff", 3.5, 0, 0}, {"RstudentCutoff", 0, 3.5, 0},
      {"CooksD", 0, 0, 0},           {"LeverageCutoffs", 0, 0, 0},  {"c", 0, 0, 0},
  };
  for (const Cutoff& c : cutoff_cases) {
    SCOPED_TRACE(c.name);
    auto run = run_with_request([&](GraphRequest* request) {
      request->methods->set_obs_cutoff(request, c.name, 3.5);
      ASSERT_NE(request->obs_labels, nullptr);  // made even for another name
      EXPECT_EQ(request->obs_labels->leverage_cutoff, c.leverage);
      EXPECT_EQ(request->obs_labels->rstudent_cutoff, c.rstudent);
      EXPECT_EQ(request->obs_labels->cooks_cutoff, c.cooks);
      // No ID variables: still no ID values.
      EXPECT_EQ(request->accessors->get_id_values(request), nullptr);
    });
    EXPECT_TRUE(run.clean());
  }
}

TEST(ObsLabels, SideRecordsAreMadeOnceAndOutliveAReset) {
  auto run = run_with_request([](GraphRequest* request) {
    ObsStatistics* stats = request->accessors->get_obs_statistics(request);
    ASSERT_NE(stats, nullptr);
    const zav::ObsStatistics zero{};
    // Comparing the record as bytes covers its whole length, so a field added to it later is
    // checked for zero as well.
    EXPECT_EQ(std::memcmp(stats, &zero, sizeof zero), 0);
    // A mark that shows whether a later call hands back the same record or fills it with zeros
    // again.
    stats->leverage = 0.25;
    EXPECT_EQ(request->accessors->get_obs_statistics(request), stats);

    double coefficients[3] = {1, 2, 3};
    // Either coefficient setter may come first: this one makes the record with a null vector, and
    // the vector setter then finds the same record and keeps the constant of 4.5.
    ExternalCoefficients* external = request->methods->set_coefficient_constant(request, 4.5);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->coefficients, nullptr);
    EXPECT_EQ(request->methods->set_coefficient_vector(request, coefficients), external);
    EXPECT_EQ(request->ext_coefficients, external);
    // The record keeps the caller's address rather than a copy, so the array must live as long as
    // the record is read.
    EXPECT_EQ(external->coefficients, coefficients);
    EXPECT_EQ(external->constant, 4.5);

    double cell = 0;
    request->methods->set_obs_cutoff(request, "RstudentCutoff", 2.5);
    request->methods->set_obs_label_pointer(request, "obsnum", &cell);
    ObsLabelInfo* labels = request->obs_labels;

    // Reset empties the graph but must keep the side records at their addresses with their
    // contents, as the pointers taken before it are compared again below.
    reset_graph_request(request);
    EXPECT_EQ(request->accessors->get_obs_statistics(request), stats);
    EXPECT_EQ(stats->leverage, 0.25);
    EXPECT_EQ(request->ext_coefficients, external);
    EXPECT_EQ(request->obs_labels, labels);
    EXPECT_EQ(labels->rstudent_cutoff, 2.5);
    EXPECT_EQ(labels->obs_number, &cell);
  });
  EXPECT_TRUE(run.clean());
}

}  // namespace
