// The regression statistics of one observation (or one grid point of a fit
// plot): residual, leverage, standard errors and limits of the mean and of
// an individual prediction, PRESS residual, Cook's distance, standardised
// and studentized residuals, DFFITS, the covariance ratio and the p-value of
// the studentized residual. The caller owns the record: it sets the request
// bits and completes them once (OBS_SET_REQUESTS), sets the fit inputs once
// per fit and the observation inputs before each compute_obs_statistics.
// An output that cannot be computed holds the host's standard missing value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav {

struct ObsStatistics {
  std::uint8_t requests[3];  // 0: request bits, bytes 0 to 2
  std::uint8_t reserved_3[5];
  double error_df;           // 8: fit
  double xgx;                // 16: observation: x'(X'WX)^- x
  double t_quantile;         // 24: fit
  double parm_count;         // 32: fit: rank
  double weight;             // 40: observation
  double observed;           // 48: observation
  double predicted;          // 56: observation
  double mse;                // 64: observation
  double residual;           // 72: outputs from here to rstudent_p
  double leverage;           // 80
  double one_minus_leverage; // 88
  double stdp;               // 96
  double lclm;               // 104
  double uclm;               // 112
  double stdi;               // 120
  double lcl;                // 128
  double ucl;                // 136
  double press;              // 144
  double cooks_d;            // 152
  double stdr;               // 160
  double student;            // 168
  double rstudent;           // 176
  double dffits;             // 184
  double covratio;           // 192
  double rstudent_p;         // 200
  double in_fit;             // 208: observation: finite positive when it took part in the fit
};
static_assert(offsetof(ObsStatistics, requests) == 0);
static_assert(offsetof(ObsStatistics, error_df) == 8);
static_assert(offsetof(ObsStatistics, xgx) == 16);
static_assert(offsetof(ObsStatistics, t_quantile) == 24);
static_assert(offsetof(ObsStatistics, parm_count) == 32);
static_assert(offsetof(ObsStatistics, weight) == 40);
static_assert(offsetof(ObsStatistics, observed) == 48);
static_assert(offsetof(ObsStatistics, predicted) == 56);
static_assert(offsetof(ObsStatistics, mse) == 64);
static_assert(offsetof(ObsStatistics, residual) == 72);
static_assert(offsetof(ObsStatistics, leverage) == 80);
static_assert(offsetof(ObsStatistics, one_minus_leverage) == 88);
static_assert(offsetof(ObsStatistics, stdp) == 96);
static_assert(offsetof(ObsStatistics, lclm) == 104);
static_assert(offsetof(ObsStatistics, uclm) == 112);
static_assert(offsetof(ObsStatistics, stdi) == 120);
static_assert(offsetof(ObsStatistics, lcl) == 128);
static_assert(offsetof(ObsStatistics, ucl) == 136);
static_assert(offsetof(ObsStatistics, press) == 144);
static_assert(offsetof(ObsStatistics, cooks_d) == 152);
static_assert(offsetof(ObsStatistics, stdr) == 160);
static_assert(offsetof(ObsStatistics, student) == 168);
static_assert(offsetof(ObsStatistics, rstudent) == 176);
static_assert(offsetof(ObsStatistics, dffits) == 184);
static_assert(offsetof(ObsStatistics, covratio) == 192);
static_assert(offsetof(ObsStatistics, rstudent_p) == 200);
static_assert(offsetof(ObsStatistics, in_fit) == 208);
static_assert(sizeof(ObsStatistics) == 216);

// The bits the computation tests (byte, bit).
inline constexpr std::uint8_t OBS_REQ_MEAN_LIMITS = 0x20;        // byte 0
inline constexpr std::uint8_t OBS_REQ_INDIVIDUAL_LIMITS = 0x08;  // byte 0
inline constexpr std::uint8_t OBS_REQ_RESIDUAL_STATS = 0x01;     // byte 0
inline constexpr std::uint8_t OBS_REQ_LEVERAGE = 0x10;           // byte 1
inline constexpr std::uint8_t OBS_REQ_RSTUDENT = 0x04;           // byte 1
inline constexpr std::uint8_t OBS_REQ_COVRATIO = 0x01;           // byte 1
inline constexpr std::uint8_t OBS_REQ_RSTUDENT_P = 0x80;         // byte 2

// Kinds of set_obs_statistics_input.
inline constexpr std::int32_t OBS_SET_REQUESTS = 0;  // no values: completes the request bytes
inline constexpr std::int32_t OBS_SET_FIT = 1;       // t quantile, error df, parameter count
inline constexpr std::int32_t OBS_SET_LEVERAGE = 2;  // xgx, weight, in-fit value
inline constexpr std::int32_t OBS_SET_VALUES = 3;    // observed, predicted, mse

// The values after the record are doubles; another kind does nothing.
void set_obs_statistics_input(std::int32_t kind, ObsStatistics* record, ...);

// Fills the outputs from the inputs and the completed request bits.
void compute_obs_statistics(ObsStatistics* record);
// The same with the residual (of an observed response) and 1 - h given by
// the caller, who can form them without the cancellation of observed -
// predicted and 1.0 - h when h is near 1 and the residual tiny (a heavily
// weighted observation); h itself stays xgx x weight.
void compute_obs_statistics(ObsStatistics* record, double residual, double one_minus_leverage);

}  // namespace zav
