// Tail probabilities of the accuracy grids, from the middle down to far
// below the smallest double: the engines work in logarithms, so ln p of
// -2302 (p = 1e-1000) is an ordinary result; long double holds the
// reference down to about 1e-4900.
#pragma once

namespace zav_test {

inline constexpr long double kTailProbabilities[] = {1e-3000L, 1e-1000L, 1e-300L, 1e-100L, 1e-20L,
                                                     1e-5L,    0.01L,    0.3L,    0.5L};

}  // namespace zav_test
