// The mathematical constants of the probability functions, each the double
// nearest its value.
#pragma once

namespace zav {

inline constexpr double kLn2 = 0.6931471805599453;           // ln 2
inline constexpr double kSqrt2 = 1.4142135623730951;         // sqrt 2
inline constexpr double kInvSqrt2 = 0.7071067811865476;      // 1/sqrt 2
inline constexpr double kPi = 3.141592653589793;             // pi
inline constexpr double kLogPi = 1.1447298858494002;         // ln pi
inline constexpr double kTwoPi = 6.283185307179586;          // 2 pi
inline constexpr double kSqrtPi = 1.7724538509055159;        // sqrt pi
inline constexpr double kLogSqrtTwoPi = 0.9189385332046728;  // ln(2 pi)/2
inline constexpr double kInvSqrtTwoPi = 0.3989422804014327;  // 1/sqrt(2 pi)
inline constexpr double kSqrtTwoOverPi = 0.7978845608028654; // sqrt(2/pi)

} // namespace zav
