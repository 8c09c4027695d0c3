// Prediction of one point of the fit grid: the model's continuous values and
// level indices of the point are brought to the scale the model was fitted
// on, the effects' products and level combinations are checked, the design
// row is built and the predicted value (with its mean and prediction
// limits when the model's own solution is used) goes into the request's
// statistics record.
#pragma once

#include <cstdint>

#include "fitgraphs/model_fit.h"
#include "graphrequest/graph_request.h"
#include "modelling/numeric/obs_statistics.h"
#include "modelling/numeric/sscp_services.h"

// The outputs of stats (residual .. rstudent_p) and its predicted value set
// to the standard missing value.
namespace zav {

void clear_grid_statistics(zav::ObsStatistics* stats);

// Brings the model's cont_values of a grid point, given on the scale of the
// data, to the scale of the design: the model's own standardisation by the
// centre and scale of each continuous variable (unless the ModelSpec has
// SPEC_NO_STANDARDIZE), then the request's own (`standardize`).
void standardize_grid_point(GraphRequest* request);

// Predicts the current grid point (the model's cont_values on the data's
// scale, its level_index) into stats. model_limits nonzero: from the model's
// solution, with the limits the request bits of stats ask for; zero: from
// the request's ExternalCoefficients, or without them from the model's
// solution alone (no limits). weight points to the weight of the point; the
// hypothesis request is the caller's, whose rows are pointed at the design
// row; design_row holds p + k + 1 doubles; fit is the model's fit, whose
// estimates give the prediction and whose mean squared error the limits
// use (null, or without estimates, to predict from the swept estimates).
// A point whose effect product is not finite or whose level
// combination was never observed gets every value missing.
void predict_grid_point(GraphRequest* request, int32_t model_limits, zav::ObsStatistics* stats, int32_t r,
                        const double* weight, zav::HypothesisRequest* hypothesis, double* design_row,
                        const ModelFit* fit);

}  // namespace zav
