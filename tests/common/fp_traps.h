// Floating-point trap control for tests: the traps the host runs steps with,
// and a scope in which they are masked.
#pragma once

#include <cfenv>

namespace zav_test {

inline constexpr int kHostTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

inline void enable_traps() {
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(kHostTraps);
}

// Masks the host's traps for its lifetime, and clears whatever flags the
// masked code raised before unmasking them again.
class TrapsOff {
 public:
  TrapsOff() : saved_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  ~TrapsOff() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(saved_);
  }
  TrapsOff(const TrapsOff&) = delete;
  TrapsOff& operator=(const TrapsOff&) = delete;

 private:
  int saved_;
};

}  // namespace zav_test
