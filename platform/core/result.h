// The one form of the host's fallible functions: a Result holds the value a
// function made or the error that stopped it, never both and never neither.
//
//   Result<T>        the value, or a Failure (a sentence a user reads after
//                    "ERROR: ")
//   Result<T, E>     the value, or an error of the caller's kind (the data
//                    sets' DataError, which names the file and line)
//   Status           Result<void>: nothing on success, else the Failure
//
// A function returns its value or its error as it is; the caller asks
// ok() (or tests the Result), then reads value() or error(), or moves the
// value out with take(). Reading the side that is not there breaks an
// invariant (ZAV_ASSERT). A std::optional stays what a lookup returns
// ("not found", "not a number"): a missing answer there is no failure.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "zav/verify.h"

namespace platform {

// Why something the host tried could not be done, in a sentence a user
// reads after "ERROR: ".
// Made only by name (Failure{"..."}), so that no text becomes one unasked.
struct Failure {
  explicit Failure(std::string sentence) : why(std::move(sentence)) {}
  std::string why;
};

template <class T, class E = Failure>
class [[nodiscard]] Result {
  // The two sides are told apart by their types: a value that converts to
  // both is refused where it is made.
  static_assert(!std::is_same_v<std::remove_cv_t<T>, std::remove_cv_t<E>>, "a Result's value and error types must differ");

 public:
  template <class U>
    requires(std::is_convertible_v<U &&, T> && !std::is_convertible_v<U &&, E>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const {
    ZAV_ASSERT(ok());
    return *std::get_if<0>(&state_);
  }
  T& value() {
    ZAV_ASSERT(ok());
    return *std::get_if<0>(&state_);
  }
  // The value moved out; the Result keeps a moved-from value.
  T take() {
    ZAV_ASSERT(ok());
    return std::move(*std::get_if<0>(&state_));
  }
  const E& error() const {
    ZAV_ASSERT(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<T, E> state_;
};

// Success holds nothing; a failure holds its error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;  // success
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const E& error() const {
    ZAV_ASSERT(!ok());
    return *error_;
  }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace platform
