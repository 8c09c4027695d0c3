// A value that the table instances of a step share with one another and
// with what they were made from (a table's columns and dynamics, the title
// lines, the group path): copying one copies a pointer, and one that is
// changed through a non-const accessor first takes a copy of its own, so
// that the others keep what they had.
//
// Read it like the value it holds (size, [], iteration, ==, or as a const
// T&). A reference taken through a non-const accessor is into this value's
// own copy; it must not be kept across a copy of the Shared, which would
// share that copy again.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace platform::output {

template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : value_(std::make_shared<T>(std::move(value))) {}
  Shared& operator=(T value) {
    value_ = std::make_shared<T>(std::move(value));
    return *this;
  }

  const T& get() const { return value_ ? *value_ : empty_value(); }
  operator const T&() const { return get(); }
  // The value to change: this Shared's own copy from now on.
  T& edit() {
    if (!value_) {
      value_ = std::make_shared<T>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<T>(*value_);
    }
    return *value_;
  }
  // True when both hold the one value (not merely equal ones).
  bool same_as(const Shared& other) const { return value_ == other.value_; }

  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  decltype(auto) front() const { return get().front(); }
  decltype(auto) back() const { return get().back(); }
  template <class K>
  decltype(auto) operator[](const K& k) const {
    return get()[k];
  }
  template <class K>
  decltype(auto) operator[](const K& k) {
    return edit()[k];
  }
  template <class K>
  decltype(auto) at(const K& k) const {
    return get().at(k);
  }
  template <class K>
  decltype(auto) at(const K& k) {
    return edit().at(k);
  }
  template <class K>
  auto find(const K& k) const {
    return get().find(k);
  }
  template <class K>
  std::size_t count(const K& k) const {
    return get().count(k);
  }
  template <class V>
  void push_back(V&& v) {
    edit().push_back(std::forward<V>(v));
  }

  friend bool operator==(const Shared& a, const Shared& b) { return a.same_as(b) || a.get() == b.get(); }
  friend bool operator==(const Shared& a, const T& b) { return a.get() == b; }

 private:
  static const T& empty_value() {
    static const T value{};
    return value;
  }
  std::shared_ptr<T> value_;
};

// A Shared value made from what it depends on when it is first asked for,
// and made again after that changes (forget): what the instances of a
// table take from the step's state (its titles, group path, dynamics).
template <class T>
class MadeOnDemand {
 public:
  template <class Make>
  const Shared<T>& get(Make make) {
    if (!made_) {
      value_ = make();
      made_ = true;
    }
    return value_;
  }
  // What it is made from has changed; letting go of the value too.
  void forget() {
    value_ = Shared<T>();
    made_ = false;
  }

 private:
  Shared<T> value_;
  bool made_ = false;
};

}  // namespace platform::output
