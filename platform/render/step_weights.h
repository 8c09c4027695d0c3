// The WEIGHT of the step a graph is drawn in. The observation objects the
// graphs draw from carry no weights (each row is an observation, repeated
// for its frequency); what the graphs state of the sample (the inset, the
// normal curve, the mean's marker, the Q-Q line) is the tables' weighted
// statistics. The weight of a row is read from the step's data set by the
// row's observation number.
#pragma once

#include <functional>
#include <string>

namespace platform::render {

struct ObservationWeights {
  std::string variable;  // the WEIGHT variable; empty when the step has none
  // The weight of the observation of that 1-based number (NaN where not known).
  std::function<double(double)> of;
  bool any() const { return !variable.empty() && static_cast<bool>(of); }
};

// The WEIGHT variable of the running step's statements ("WEIGHT w;" or
// "WEIGHTS w;") and the weights of the data set that holds it; none
// between steps or without such a statement.
ObservationWeights step_observation_weights();

}  // namespace platform::render
