// Per-analysis records of one BY group: the accumulator of one sample
// (weighted sums about a shift, extremes, derived statistics and their
// confidence limits) and the results record of the tests of one analysis.
// Reading fills the accumulators, the analyses complete them and fill the
// results, and table and graph output only read both.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Marks every double that was not computed for the current BY group: the
// smallest positive normal double. Output writes the host's standard missing
// value where it meets it; reading treats a data value equal to it as missing.
namespace zav {

inline constexpr uint64_t NOT_COMPUTED_BITS = 0x0010000000000000ull;
inline constexpr double NOT_COMPUTED = std::bit_cast<double>(NOT_COMPUTED_BITS);

// True when `value` is exactly NOT_COMPUTED (bit for bit).
inline bool is_not_computed(double value) {
  return std::bit_cast<uint64_t>(value) == NOT_COMPUTED_BITS;
}

// One sample of one analysis in the current BY group. All sums are kept
// about `shift`, the first value accumulated in the group.
struct AnalysisAccumulator {
  int32_t variable;         // analysis variable (first of a pair, period-1 response); acc_main only
  int32_t second_variable;  // second of a pair or period-2 response; -1 for one variable
  double shift;             // first value accumulated in the BY group
  double n;                 // sum of (floored) frequencies
  double sum_weights;       // sum of frequency x weight
  double sum_dev;           // sum of fw x (value - shift)
  double sum_sq_dev;        // sum of fw x (value - shift)^2
  double minimum;           // smallest value (data scale when lognormal)
  double maximum;           // largest value (data scale when lognormal)
  double mean;              // sum_dev / sum_weights + shift (log scale when lognormal)
  double geometric_mean;    // exp(mean), lognormal only
  double css;               // corrected sum of squares, never below 0
  double std_dev;           // sqrt(css / (n - 1))
  double std_err;           // sqrt(css / (n - 1) / sum_weights)
  double cv;                // sqrt(exp(s^2) - 1), lognormal only
  double cv_4var;           // sqrt(exp(4 s^2) - 1), crossover half treatment records only
  double mean_lcl;
  double mean_ucl;
  double mean_lcl_unequal;  // unequal-variance limits, difference records only
  double mean_ucl_unequal;
  double geomean_lcl;       // exp of the mean limits, lognormal only
  double geomean_ucl;
  double geomean_lcl_unequal;
  double geomean_ucl_unequal;
  double std_dev_lcl;       // equal-tailed limits of the standard deviation
  double std_dev_ucl;
  double std_dev_umpu_lcl;  // UMPU limits of the standard deviation
  double std_dev_umpu_ucl;
  double cv_lcl;            // equal-tailed limits of cv, lognormal only
  double cv_ucl;
  double cv_umpu_lcl;       // UMPU limits of cv, lognormal only
  double cv_umpu_ucl;
  double cv_4var_lcl;
  double cv_4var_ucl;
  double cv_4var_umpu_lcl;
  double cv_4var_umpu_ucl;
  int32_t record_count;     // observations accumulated in the BY group
};

static_assert(sizeof(AnalysisAccumulator) == 288);
static_assert(offsetof(AnalysisAccumulator, variable) == 0);
static_assert(offsetof(AnalysisAccumulator, second_variable) == 4);
static_assert(offsetof(AnalysisAccumulator, shift) == 8);
static_assert(offsetof(AnalysisAccumulator, n) == 16);
static_assert(offsetof(AnalysisAccumulator, sum_weights) == 24);
static_assert(offsetof(AnalysisAccumulator, sum_dev) == 32);
static_assert(offsetof(AnalysisAccumulator, sum_sq_dev) == 40);
static_assert(offsetof(AnalysisAccumulator, minimum) == 48);
static_assert(offsetof(AnalysisAccumulator, maximum) == 56);
static_assert(offsetof(AnalysisAccumulator, mean) == 64);
static_assert(offsetof(AnalysisAccumulator, geometric_mean) == 72);
static_assert(offsetof(AnalysisAccumulator, css) == 80);
static_assert(offsetof(AnalysisAccumulator, std_dev) == 88);
static_assert(offsetof(AnalysisAccumulator, std_err) == 96);
static_assert(offsetof(AnalysisAccumulator, cv) == 104);
static_assert(offsetof(AnalysisAccumulator, cv_4var) == 112);
static_assert(offsetof(AnalysisAccumulator, mean_lcl) == 120);
static_assert(offsetof(AnalysisAccumulator, mean_ucl) == 128);
static_assert(offsetof(AnalysisAccumulator, mean_lcl_unequal) == 136);
static_assert(offsetof(AnalysisAccumulator, mean_ucl_unequal) == 144);
static_assert(offsetof(AnalysisAccumulator, geomean_lcl) == 152);
static_assert(offsetof(AnalysisAccumulator, geomean_ucl) == 160);
static_assert(offsetof(AnalysisAccumulator, geomean_lcl_unequal) == 168);
static_assert(offsetof(AnalysisAccumulator, geomean_ucl_unequal) == 176);
static_assert(offsetof(AnalysisAccumulator, std_dev_lcl) == 184);
static_assert(offsetof(AnalysisAccumulator, std_dev_ucl) == 192);
static_assert(offsetof(AnalysisAccumulator, std_dev_umpu_lcl) == 200);
static_assert(offsetof(AnalysisAccumulator, std_dev_umpu_ucl) == 208);
static_assert(offsetof(AnalysisAccumulator, cv_lcl) == 216);
static_assert(offsetof(AnalysisAccumulator, cv_ucl) == 224);
static_assert(offsetof(AnalysisAccumulator, cv_umpu_lcl) == 232);
static_assert(offsetof(AnalysisAccumulator, cv_umpu_ucl) == 240);
static_assert(offsetof(AnalysisAccumulator, cv_4var_lcl) == 248);
static_assert(offsetof(AnalysisAccumulator, cv_4var_ucl) == 256);
static_assert(offsetof(AnalysisAccumulator, cv_4var_umpu_lcl) == 264);
static_assert(offsetof(AnalysisAccumulator, cv_4var_umpu_ucl) == 272);
static_assert(offsetof(AnalysisAccumulator, record_count) == 280);

// The twenty accumulator arrays of BorvaState, in their field order.
enum AccumulatorSlot : int32_t {
  ACC_MAIN = 0,
  ACC_CLASS2 = 1,
  ACC_CLASS_DIFF = 2,
  ACC_A_PERIOD1 = 3,
  ACC_A_PERIOD2 = 4,
  ACC_B_PERIOD1 = 5,
  ACC_B_PERIOD2 = 6,
  ACC_AB_DIFF = 7,
  ACC_SEQ1_PERIOD_HALF = 8,
  ACC_SEQ2_PERIOD_HALF = 9,
  ACC_TREATMENT_DIFF = 10,
  ACC_SEQ1_TRT_HALF = 11,
  ACC_SEQ2_TRT_HALF = 12,
  ACC_PERIOD_DIFF = 13,
  ACC_PAIR_FIRST = 14,
  ACC_PAIR_SECOND = 15,
  ACC_FORM_NULL = 16,
  ACC_FORM_UPPER = 17,
  ACC_FORM_LOWER = 18,
  ACC_RATIO = 19,
};
inline constexpr int32_t ACCUMULATOR_SLOT_COUNT = 20;

// Result blocks. Doubles hold a value, NOT_COMPUTED (not reached), the
// standard missing value (undefined) or a signed infinity code.
struct TestResult {
  double t_value;
  double df;
  double prob;  // p-value for the requested sides
};
static_assert(sizeof(TestResult) == 24);
static_assert(offsetof(TestResult, df) == 8 && offsetof(TestResult, prob) == 16);

struct CochranResult {
  double df;    // common frequency sum - 1, or missing when the sums differ
  double prob;  // two-sided p-value
};
static_assert(sizeof(CochranResult) == 16 && offsetof(CochranResult, prob) == 8);

struct FoldedFTest {
  double f_value;  // larger variance / smaller variance
  double num_df;   // df of the larger variance
  double den_df;   // df of the smaller variance
  double prob_f;   // two-sided p-value
  uint8_t swapped; // the second group had the larger variance
};
static_assert(sizeof(FoldedFTest) == 40);
static_assert(offsetof(FoldedFTest, num_df) == 8 && offsetof(FoldedFTest, den_df) == 16);
static_assert(offsetof(FoldedFTest, prob_f) == 24 && offsetof(FoldedFTest, swapped) == 32);

// The two one-sided tests of equivalence with the 1 - 2 alpha interval.
// The flags are 1 within, 0 outside, -1 not computable.
struct EquivalenceTest {
  double t_lower;      // upper-tailed test of H0: value <= lower_bound
  double t_upper;      // lower-tailed test of H0: value >= upper_bound
  double df;
  double prob_lower;
  double prob_upper;
  double upper_limit;
  double lower_limit;
  int32_t upper_within;
  int32_t lower_within;
  int32_t equivalent;
};
static_assert(sizeof(EquivalenceTest) == 72);
static_assert(offsetof(EquivalenceTest, t_upper) == 8 && offsetof(EquivalenceTest, df) == 16);
static_assert(offsetof(EquivalenceTest, prob_lower) == 24 && offsetof(EquivalenceTest, prob_upper) == 32);
static_assert(offsetof(EquivalenceTest, upper_limit) == 40 && offsetof(EquivalenceTest, lower_limit) == 48);
static_assert(offsetof(EquivalenceTest, upper_within) == 56 && offsetof(EquivalenceTest, lower_within) == 60);
static_assert(offsetof(EquivalenceTest, equivalent) == 64);

struct EquivalenceTestUnequal {
  double t_lower;
  double t_upper;
  double df_lower;
  double df_upper;
  double prob_lower;
  double prob_upper;
  double upper_limit;
  double lower_limit;
  int32_t upper_within;
  int32_t lower_within;
  int32_t equivalent;
};
static_assert(sizeof(EquivalenceTestUnequal) == 80);
static_assert(offsetof(EquivalenceTestUnequal, df_lower) == 16);
static_assert(offsetof(EquivalenceTestUnequal, df_upper) == 24);
static_assert(offsetof(EquivalenceTestUnequal, prob_lower) == 32);
static_assert(offsetof(EquivalenceTestUnequal, prob_upper) == 40);
static_assert(offsetof(EquivalenceTestUnequal, upper_limit) == 48);
static_assert(offsetof(EquivalenceTestUnequal, lower_limit) == 56);
static_assert(offsetof(EquivalenceTestUnequal, upper_within) == 64);
static_assert(offsetof(EquivalenceTestUnequal, lower_within) == 68);
static_assert(offsetof(EquivalenceTestUnequal, equivalent) == 72);

// Test results of one analysis in the current BY group.
struct AnalysisResults {
  TestResult main_test;                   // one-sample/paired test; two-sample pooled test
  TestResult unequal_test;                // two-sample Satterthwaite test
  CochranResult cochran_test;             // two-sample with COCHRAN
  FoldedFTest equality_test;              // two-sample equality of variances
  FoldedFTest treatment_equality_test;    // crossover, half period differences
  EquivalenceTest main_equivalence;       // as main_test, with TOST
  EquivalenceTestUnequal unequal_equivalence;
  TestResult treatment_test;              // crossover treatment effect, pooled
  TestResult period_test;                 // crossover period effect, pooled
  TestResult ab_test;                     // crossover with IGNOREPERIOD
  TestResult treatment_unequal_test;
  TestResult period_unequal_test;
  CochranResult treatment_cochran;
  CochranResult period_cochran;
  EquivalenceTest treatment_equivalence;
  EquivalenceTest period_equivalence;
  EquivalenceTest ab_equivalence;
  EquivalenceTestUnequal treatment_unequal_equivalence;
  EquivalenceTestUnequal period_unequal_equivalence;
  uint8_t reserved[40];                   // keeps the record at its 864 bytes; never read
};

static_assert(sizeof(AnalysisResults) == 864);
static_assert(offsetof(AnalysisResults, main_test) == 0);
static_assert(offsetof(AnalysisResults, unequal_test) == 24);
static_assert(offsetof(AnalysisResults, cochran_test) == 48);
static_assert(offsetof(AnalysisResults, equality_test) == 64);
static_assert(offsetof(AnalysisResults, treatment_equality_test) == 104);
static_assert(offsetof(AnalysisResults, main_equivalence) == 144);
static_assert(offsetof(AnalysisResults, unequal_equivalence) == 216);
static_assert(offsetof(AnalysisResults, treatment_test) == 296);
static_assert(offsetof(AnalysisResults, period_test) == 320);
static_assert(offsetof(AnalysisResults, ab_test) == 344);
static_assert(offsetof(AnalysisResults, treatment_unequal_test) == 368);
static_assert(offsetof(AnalysisResults, period_unequal_test) == 392);
static_assert(offsetof(AnalysisResults, treatment_cochran) == 416);
static_assert(offsetof(AnalysisResults, period_cochran) == 432);
static_assert(offsetof(AnalysisResults, treatment_equivalence) == 448);
static_assert(offsetof(AnalysisResults, period_equivalence) == 520);
static_assert(offsetof(AnalysisResults, ab_equivalence) == 592);
static_assert(offsetof(AnalysisResults, treatment_unequal_equivalence) == 664);
static_assert(offsetof(AnalysisResults, period_unequal_equivalence) == 744);
static_assert(offsetof(AnalysisResults, reserved) == 824);

}  // namespace zav
