// Modified Bessel function of the first kind I_nu(x), nu >= 0, x >= 0, in
// logarithms throughout so that no method overflows before the final
// exponentiation. The evaluator picks one of four methods by region:
// - the power series I_nu(x) = (x/2)^nu sum_k (x^2/4)^k/(k! Gamma(nu+k+1))
//   (Abramowitz and Stegun, Handbook of Mathematical Functions, 1964, 9.6.10);
// - Hankel's asymptotic expansion for large x (A&S 9.7.1);
// - Debye's uniform asymptotic expansion for large order (A&S 9.7.7), with
//   the polynomials u_k(t) generated from the recurrence A&S 9.3.10,
//   u_{k+1}(t) = t^2 (1 - t^2) u_k'(t)/2 + (1/8) int_0^t (1 - 5 s^2) u_k(s) ds,
//   in exact rational arithmetic and rounded once to double;
// - backward recurrence I_{nu-1} = (2 nu/x) I_nu + I_{nu+1} (A&S 9.6.26)
//   from two high-order seeds given by the series or the Debye expansion.
#include "probability/bessel_i.h"

#include <cmath>

#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"

namespace zav {

namespace {

constexpr double kLogOfZero = -1.3407807929943e154;       // ln I_nu(0) for nu > 0
constexpr double kNegativeLargest = -1.7976931348623157e308;
constexpr double kRescaleBound = 1.3407807929943e154;
constexpr double kExpOverflow = 709.782712893384;

// Debye polynomials u_1 .. u_11: u_k holds the coefficients of t^k, t^(k+2),
// ..., t^(3k) (k + 1 of them), 77 values in all.
constexpr double kDebyeCoefficients[77] = {
    // u1
    0.125, -0.20833333333333334,
    // u2
    0.0703125, -0.4010416666666667, 0.3342013888888889,
    // u3
    0.0732421875, -0.8912109375, 1.8464626736111112, -1.0258125964506173,
    // u4
    0.112152099609375, -2.3640869140625, 8.78912353515625, -11.207002616222994, 4.669584423426247,
    // u5
    0.22710800170898438, -7.368794359479632, 42.53499874538846, -91.81824154324002,
    84.63621767460073, -28.212072558200244,
    // u6
    0.5725014209747314, -26.491430486951554, 218.1905117442116, -699.5796273761325,
    1059.9904525279999, -765.2524681411817, 212.57013003921713,
    // u7
    1.7277275025844574, -108.09091978839466, 1200.9029132163525, -5305.646978613403,
    11655.393336864534, -13586.550006434138, 8061.722181737309, -1919.457662318407,
    // u8
    6.074042001273483, -493.915304773088, 7109.514302489364, -41192.65496889755,
    122200.46498301746, -203400.17728041555, 192547.00123253153, -96980.59838863752,
    20204.29133096615,
    // u9
    24.380529699556064, -2499.8304818112097, 45218.76898136273, -331645.1724845636,
    1268365.2733216248, -2813563.226586534, 3763271.297656404, -2998015.9185381066,
    1311763.6146629772, -242919.18790055133,
    // u10
    110.01714026924674, -13886.08975371704, 308186.4046126624, -2785618.1280864547,
    13288767.166421818, -37567176.66076335, 66344512.27472903, -74105148.21153265,
    50952602.49266464, -19706819.118432228, 3284469.853072038,
    // u11
    551.3358961220206, -84005.43360302408, 2243768.1779224495, -24474062.72573873,
    142062907.7975331, -495889784.2750303, 1106842816.8230145, -1621080552.1083372,
    1553596899.57058, -939462359.6815784, 325573074.18576574, -49329253.66450996,
};

}  // namespace

void compute_debye_terms(double t_over_n, double t, double terms[11]) {
  const double t2 = t * t;
  const double* c = kDebyeCoefficients;
  double power = 1.0;  // (t/n)^k
  for (int k = 1; k <= 11; ++k) {
    power *= t_over_n;
    // u_k(t)/n^k = (t/n)^k * sum_j c_j t^(2j), Horner from the highest power.
    double poly = c[k];
    for (int j = k - 1; j >= 0; --j) poly = poly * t2 + c[j];
    terms[k - 1] = power * poly;
    c += k + 1;
  }
}

double sum_bessel_series(BesselIWork* work) {
  const double n = work->eval_nu;
  const double half_x = work->half_argument;
  double log_lead;
  if (n < 15.0) {
    log_lead = n * std::log(half_x) - compute_log_gamma(n + 1.0);
  } else {
    log_lead = (n + 0.5) * (std::log(half_x / (n + 1.0)) + 1.0) - kLogSqrtTwoPi -
               0.5 * (std::log(half_x) - 1.0) - compute_stirling_correction(n + 1.0);
  }
  const double q = work->quarter_argument_squared;
  const double floor = std::fabs(log_lead);
  double term = 1.0;
  double sum = 0.0;
  int k = 0;
  bool settled = false;
  while (k < 100) {
    if (!(term > (floor + sum) * 1.110223024625157e-17)) {
      settled = true;
      break;
    }
    ++k;
    term *= q / (k * (n + k));
    sum += term;
  }
  if (!settled || k > 98) work->failed = 1;
  return log_lead + compute_log1p(sum);
}

double eval_bessel_debye(BesselIWork* work) {
  const double n = work->eval_nu;
  const double z = work->argument / n;
  const double c = std::sqrt(1.0 + z * z);
  const double eta = c + std::log(z / (1.0 + c));
  const double t = 1.0 / c;
  double terms[11];
  compute_debye_terms(t / n, t, terms);
  double sum = 0.0;
  for (int k = 10; k >= 0; --k) sum += terms[k];
  return compute_log1p(sum) - 0.5 * std::log(kTwoPi * n * c) + n * eta;
}

double eval_bessel_hankel(BesselIWork* work) {
  const double x = work->argument;
  const double mu = 4.0 * work->nu * work->nu;
  const double eight_x = 8.0 * x;
  double term = -(mu - 1.0) / eight_x;
  double sum = 1.0 + term;
  int k = 1;
  bool settled = false;
  while (k < 50) {
    if (std::fabs(term) <= 1e-12 * std::fabs(sum)) {
      settled = true;
      break;
    }
    ++k;
    const double odd = 2.0 * k - 1.0;
    term *= -(mu - odd * odd) / (eight_x * k);
    sum += term;
  }
  if (!settled || k > 48) work->failed = 1;
  work->exp_scaled = 1;
  return std::log(sum) - kLogSqrtTwoPi - 0.5 * std::log(x);
}

double recur_bessel_down(BesselIWork* work) {
  const int32_t k = work->seed_nu;
  const double f = work->nu_fraction;
  double high = 1.0;
  double low = 1.0;
  double offset;
  if (work->seed_high > work->seed_low) {
    offset = work->seed_high;
    low = std::exp(work->seed_low - offset);
  } else {
    offset = work->seed_low;
    high = std::exp(work->seed_high - offset);
  }
  const double step = work->two_over_argument;
  double multiplier = (k + f) * step;
  // low holds I_{m+f}, high I_{m+1+f}.
  for (int32_t m = k; m > work->nu_integer; --m) {
    const double next = multiplier * low + high;
    high = low;
    low = next;
    multiplier -= step;
    if (low > kRescaleBound) {
      int e = 0;
      low = std::frexp(low, &e);
      high = std::ldexp(high, -e);
      offset += e * kLn2;
    }
  }
  return std::log(low) + offset;
}

int eval_bessel_i(BesselIWork* work) {
  const double x = work->argument;
  const double nu = work->nu;
  work->half_argument = x / 2.0;
  work->quarter_argument_squared = work->half_argument * work->half_argument;
  work->exp_scaled = 0;
  if (std::isnan(nu) || std::isnan(x) || !(nu >= 0.0) || !(x >= 0.0)) {
    work->failed = 1;
    work->value = kNegativeLargest;
    return 1;
  }
  work->failed = 0;
  double log_value;
  if (x == 0.0) {
    log_value = nu == 0.0 ? 0.0 : kLogOfZero;
  } else {
    work->nu_integer = static_cast<int32_t>(nu);
    work->nu_fraction = nu - work->nu_integer;
    if (x < 2.0 || work->quarter_argument_squared < nu + 1.0) {
      work->eval_nu = nu;
      log_value = sum_bessel_series(work);
    } else if (x >= 17.0 && nu < 1.348 * std::sqrt(x)) {
      log_value = eval_bessel_hankel(work);
    } else if (nu > 35.0) {
      work->eval_nu = nu;
      log_value = eval_bessel_debye(work);
    } else {
      if (x > 12.0) {
        work->seed_nu = 35;
        work->eval_nu = 36.0 + work->nu_fraction;
        work->seed_high = eval_bessel_debye(work);
        work->eval_nu = 35.0 + work->nu_fraction;
        work->seed_low = eval_bessel_debye(work);
      } else {
        const int32_t k = static_cast<int32_t>(std::ceil(work->quarter_argument_squared + 1.0));
        work->seed_nu = k;
        work->eval_nu = k + 1.0 + work->nu_fraction;
        work->seed_high = sum_bessel_series(work);
        work->eval_nu = k + work->nu_fraction;
        work->seed_low = sum_bessel_series(work);
      }
      work->two_over_argument = 2.0 / x;
      log_value = recur_bessel_down(work);
    }
  }
  if (work->exp_scaled) {
    if (work->result_mode != BESSEL_EXP_SCALED) log_value += x;
  } else if (work->result_mode == BESSEL_EXP_SCALED) {
    log_value -= x;
  }
  if (work->result_mode == BESSEL_LOG) {
    work->value = log_value;
  } else if (log_value >= kExpOverflow) {
    work->value = log_value;
    work->failed = 1;
    return 1;
  } else {
    work->value = std::exp(log_value);
  }
  return work->failed;
}

int eval_bessel_i_any_order(BesselIWork* work) {
  const double nu = work->nu;
  if (std::isnan(nu) || nu >= 0.0) return eval_bessel_i(work);
  const double x = work->argument;
  if (!(nu > -1.0)) {
    work->failed = 1;
    work->value = kNegativeLargest;
    return 1;
  }
  if (!(x > 0.0)) {
    // I_nu(0) is infinite for -1 < nu < 0 (and nu <= -1 is outside the range).
    work->failed = 1;
    work->value = 1.7976931348623157e308;
    return 1;
  }
  work->nu = nu + 1.0;
  const int first = eval_bessel_i(work);
  if (first != 0) {
    work->nu = nu;
    return first;
  }
  // ln(2 (nu + 1)/x I_{nu+1}) formed in logs so that a tiny x cannot overflow.
  const double a = work->value + std::log(2.0 * (nu + 1.0)) - std::log(x);
  work->nu = nu + 2.0;
  const int second = eval_bessel_i(work);
  const double b = work->value;
  const double m = a > b ? a : b;
  work->value = m + std::log(std::exp(b - m) + std::exp(a - m));
  work->nu = nu;
  return second;
}

}  // namespace zav
