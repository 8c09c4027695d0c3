// Small fixtures the modelling tests share: a constructed-effect entry named
// as its own display name, and warpbreaks with wool and tension as CLASS
// variables in data order (A B, L M H, as R's factors order them).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/warpbreaks.h"

namespace zav_test {

inline zav::ConstructedEffectSpec constructed_entry(std::int32_t type, const char* name) {
  zav::ConstructedEffectSpec ce{};
  ce.type = type;
  ce.name = name;
  ce.name_length = static_cast<std::int32_t>(std::strlen(name));
  ce.display_name = name;
  ce.display_name_length = ce.name_length;
  return ce;
}

inline FitRequest warpbreaks_in_data_order(const std::string& model) {
  FitRequest r;
  r.csv = kWarpbreaks;
  r.model = model;
  r.classes = {"wool", "tension"};
  r.class_options["WOOL"].order = 'D';
  r.class_options["TENSION"].order = 'D';
  return r;
}

}  // namespace zav_test
