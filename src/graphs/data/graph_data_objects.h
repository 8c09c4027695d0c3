// The graph data objects of a BY group as the graphs of its analyses meet
// them: the object names, the reference slot of graph_data_refs each one is
// output with, the value-array slots bound to their per-analysis columns
// and the column stems (a stem with %d takes the 1-based analysis number).
#pragma once

#include <cstdint>

#include "procedure/borva_state.h"

namespace zav {

namespace graph_data {

// The template every graph data object is output under.
inline constexpr const char* GRAPH_DATA_TEMPLATE = "Quor.Borva.Phantom.GraphData";

// The statistics object, one row per BY group, at reference slot 0.
inline constexpr const char* STATS_OBJECT_NAME = "GraphDataStats";
inline constexpr int32_t STATS_REFERENCE_SLOT = 0;

// The observation objects of each design in creation order; object k is
// output with reference slot 1 + k.
inline constexpr int32_t MAX_OBSERVATION_OBJECTS = 4;
inline constexpr const char* OBSERVATION_OBJECT_NAMES[4][MAX_OBSERVATION_OBJECTS] = {
    {"GraphData1Sample", nullptr, nullptr, nullptr},
    {"GraphData2SampleStacked", "GraphData2SampleClass1", "GraphData2SampleClass2", nullptr},
    {"GraphDataPairedStacked", "GraphDataPairedPaired", nullptr, nullptr},
    {"GraphDataABBAStacked", "GraphDataABBASemistacked", "GraphDataABBASeq1", "GraphDataABBASeq2"},
};
inline constexpr int32_t OBSERVATION_OBJECT_COUNT[4] = {1, 3, 2, 4};

// The reference slot of observation object k.
inline constexpr int32_t observation_reference_slot(int32_t k) { return 1 + k; }

// Value-array slots (graph_value_arrays) of the per-analysis columns.
enum GraphValueSlot : int32_t {
  SLOT_MAIN_MEAN = 0,        // "CIMainMean%d" ("CITrtTestMean%d" for a crossover)
  SLOT_MAIN_LCL = 1,         // "CIMainLCL%d"
  SLOT_MAIN_UCL = 2,         // "CIMainUCL%d"
  SLOT_MAIN_FAR_LCL = 3,     // "CIMainFarLCL%d" (SIDES=L)
  SLOT_MAIN_FAR_UCL = 4,     // "CIMainFarUCL%d" (SIDES=U)
  SLOT_MAIN_VIEW_MIN = 5,    // "CIMainViewMin%d" (SIDES=L)
  SLOT_MAIN_VIEW_MAX = 6,    // "CIMainViewMax%d" (SIDES=U)
  SLOT_BAND_LCL = 7,         // "CIBandLCL%d"
  SLOT_BAND_UCL = 8,         // "CIBandUCL%d"
  SLOT_CLASS1_MEAN = 9,      // "CIClass1Mean%d" .. "CISattUCL%d": 9 to 20
  SLOT_TRT_CELLS = 21,       // "CITrtAPrd1Mean%d" .. "CITrtBPrd2UCL%d": 21 to 32
  SLOT_CROSSOVER_TESTS = 33, // "CITrtPooledMean%d" .. "CIPrdSattUCL%d": 33 to 44
  SLOT_Y = 45,               // "Y%d"
  SLOT_Y_MEAN = 46,          // "YMean%d"
  SLOT_Y1 = 47,              // "Y1%d"
  SLOT_Y2 = 48,              // "Y2%d"
  SLOT_Y1_MEAN = 49,         // "Y1Mean%d"
  SLOT_Y2_MEAN = 50,         // "Y2Mean%d"
  SLOT_YA = 51,              // "YA%d"
  SLOT_YB = 52,              // "YB%d"
  SLOT_YA_MEAN = 53,         // "YAMean%d"
  SLOT_YB_MEAN = 54,         // "YBMean%d"
  SLOT_Y_DIF = 55,           // "Ydif%d"
  SLOT_Y_RATIO = 56,         // "Yratio%d"
  SLOT_YA1 = 57,             // "YA1%d"
  SLOT_YA2 = 58,             // "YA2%d"
  SLOT_YB1 = 59,             // "YB1%d"
  SLOT_YB2 = 60,             // "YB2%d"
};

}  // namespace graph_data

}  // namespace zav
