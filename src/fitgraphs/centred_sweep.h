// The fit's own crossproducts and their sweep: the weighted crossproducts
// of the design columns and one response, summed in long double about the
// weighted means of the columns that sit far from 0 (a column whose mean
// is larger than its spread), and swept in long double. Summed about the
// means, a regressor 1e8 + u keeps the digits of u that raw crossproducts
// (1e16 + ...) lose; in long double (a 64-bit significand and exponents to
// 1e±4931) the squares of values of 1e-300 or 1e155, and weights to the
// double range, are neither lost below the normal range nor overflowed, so
// that no column has to be rescaled. A column is centred only when its
// offset costs digits: 0/1 indicator columns stay as they are, and their
// rows add only their nonzero entries.
//
// The sweep is that of the host's sweep service (the swept design block
// holds the inverse itself, the response's row the estimates, its diagonal
// the residual sum of squares), one pivot after the other in column order:
// a pivot whose remaining diagonal is not above its tolerance is aliased,
// as the model's own sweep aliases a combination of the columns before it.
// The tolerance is the model's own, the smaller of 1e-4 and 1.11e-9 times
// the column's raw sum of squares, but at least 2^-110 times that sum,
// which the centred sum of distinct doubles cannot fall below: a column
// that is constant leaves only the rounding of its mean.
//
// Its vectors are the step's work memory, as every block of a fit (see
// model_fit.h): a sweep lives within the step that made it.
#pragma once

#include <cstdint>

#include "host/step_memory.h"

namespace zav {

struct CentredSweep {
  int32_t p = 0;           // design columns; the response is column p
  int32_t intercept = -1;  // the intercept's column, -1 without one
  // Per column (the response last): the weighted mean it is centred about
  // (0 when it is not centred), and its raw weighted sum of squares.
  StepVector<long double> centre, raw_square;
  // Packed (p + 1) x (p + 1): the crossproducts of the centred rows; after
  // sweep_centred, swept.
  StepVector<long double> matrix;
  StepVector<bool> swept;  // per design column, after sweep_centred
  // The estimates of the centred columns (the response's row of the swept
  // matrix, then refined): x'b = sum_j t_j alpha_j + the response's centre.
  StepVector<long double> alpha;
  long double total = 0;  // the response's centred sum of squares before the sweep
};

// The weighted sums of one pass: sum w, sum w v and sum w v^2 for every
// design column and the response (column p).
struct WeightedSums {
  long double weight = 0;
  StepVector<long double> sum, square;
  StepVector<bool> indicator;  // every value 0 or 1
  explicit WeightedSums(int32_t p);
  void add(double w, const double* x, double y);
};

// Sets up the sweep from the sums of a first pass: which columns are
// centred (only with an intercept, the intercept itself never).
void start_centred_sweep(CentredSweep* s, const WeightedSums& sums, int32_t intercept);
// Adds one observation (weight w, design row x, response y).
void add_centred_row(CentredSweep* s, double w, const double* x, double y);
// Sweeps the design pivots in order.
void sweep_centred(CentredSweep* s);

// The centred coordinates t of a design row x (x's intercept entry times
// each centre is taken off its column), into t (p values).
void centre_row(const CentredSweep& s, const double* x, long double* t);
// x' G x for a design row x, G the generalised inverse of the design's
// crossproducts the sweep gives (the variance factor of x'b).
long double centred_quadratic_form(const CentredSweep& s, const double* x);
// The estimates of the design columns on their own (uncentred) scale from
// alpha, 0 for an aliased column.
StepVector<long double> centred_estimates(const CentredSweep& s);
// The residual y - x'b of a design row x, formed from the centred row and
// the centred response, whose terms are small where the weighted means
// lie (the rows of a heavy weight keep the digits of their tiny residuals).
long double centred_residual(const CentredSweep& s, const double* x, double y);
// Sets alpha from estimates b on the columns' own scale (the inverse of
// centred_estimates).
void set_centred_estimates(CentredSweep* s, const StepVector<long double>& b);
// The change G g of the estimates on the columns' own scale for the normal
// equations' residual g = X'W(y - Xb), into change.
void apply_raw_inverse(const CentredSweep& s, const StepVector<long double>& g, StepVector<long double>* change);
// Gc g for a gradient g of the centred columns, 0 for an aliased column.
void apply_centred_inverse(const CentredSweep& s, const StepVector<long double>& g, StepVector<long double>* change);
// The element (i, j) of G on the columns' own scale.
long double centred_inverse_entry(const CentredSweep& s, int32_t i, int32_t j);

}  // namespace zav
