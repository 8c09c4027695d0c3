// What the fit step checks before it fits: that every variable the model
// and the options name is in the data set, with the type its role needs,
// and which level order --order names.
#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"

namespace fit_harness {

// The variables of the fit step by their roles.
struct FitVariables {
  std::vector<std::string> responses;  // before "=" of the model
  std::vector<std::string> effects;    // every variable named after "="
  std::vector<std::string> classes, weights, ids;
  std::string freq;
};

// The responses and the effects' variables of the model text "y = a x a*x b(a)".
void model_variables(const std::string& model, FitVariables* variables);

// Empty when the harness can read every effect of the model text: each
// word after "=" is a variable, variables crossed by "*" ("a*b"), or those
// followed by the variables they are nested in, in one pair of parentheses
// ("b(a)", "c(a*b)"), each CLASS variable named once in the effect (a
// continuous one may be repeated: "x*x" is its square). Else why it cannot,
// naming the effect.
std::string check_model_text(const std::string& model, const std::vector<std::string>& classes);

// Empty when every variable is in the data with a type its role allows (a
// response, regressor, weight or frequency is numeric; a CLASS or ID
// variable may be either); else the first problem, as a sentence.
std::string check_fit_variables(const platform::data::Dataset& data, const FitVariables& variables);

// The ORDER letter of an --order word (data, formatted, freq, internal, or
// one of the letters D F I M X Y Z), '\0' when the word is none of them.
char order_letter(const std::string& word);
// The words --order takes, for the help and the error.
std::string order_words();

}  // namespace fit_harness
