// The dependent variable's texts that the diagnostics and residual panels
// show: the request's own overrides, else the label and name of the plotted
// response of its model.
#pragma once

#include "fitgraphs/variable_texts.h"
#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

struct DependentTexts {
  zav::TextHandle label;  // dependent_label, else the response's label, else its name
  zav::TextHandle name;   // dependent_name, else the response's name
};

// The texts of response `response_index` (a negative index means 0); an
// empty text stands for what a request without such a response lacks.
DependentTexts dependent_texts(const GraphRequest* request);

}  // namespace zav
