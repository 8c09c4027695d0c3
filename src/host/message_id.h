// Messages of the host catalogues as the module sends them: a MessageId
// names one catalogue message and carries its argument kinds in its type, so
// that every send checks, when it compiles, that it passes the arguments the
// catalogue row declares. The identifiers themselves are generated from the
// catalogue files (generated/module_messages.h); these sends are the only
// way the module reaches the message services.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/host_services.h"

namespace zav {

// One catalogue message whose arguments are of the kinds Kinds: n a name
// (length and characters), s a NUL-terminated text, i an int32, d a double,
// k a text handle.
template <char... Kinds>
struct MessageId {
  std::int32_t catalog;
  std::int32_t number;
};

// A generated message with its kinds as text, for checks against the host's
// catalogue table.
struct MessageEntry {
  const char* name;
  std::int32_t catalog;
  std::int32_t number;
  const char* kinds;
};

namespace message_detail {

// The C arguments one kind passes.
template <char Kind>
struct Passed;
template <>
struct Passed<'i'> {
  using type = std::tuple<std::int32_t>;
};
template <>
struct Passed<'d'> {
  using type = std::tuple<double>;
};
template <>
struct Passed<'s'> {
  using type = std::tuple<const char*>;
};
template <>
struct Passed<'n'> {
  using type = std::tuple<std::int32_t, const char*>;
};
template <>
struct Passed<'k'> {
  using type = std::tuple<TextHandle>;
};

template <char... Kinds>
using PassedTuple = decltype(std::tuple_cat(std::declval<typename Passed<Kinds>::type>()...));

// An argument of type A serves where E is expected: the same arithmetic
// type (an int of int32's width for an int32), or a pointer that converts.
template <class E, class A>
constexpr bool accepts() {
  using D = std::decay_t<A>;
  if constexpr (std::is_pointer_v<E>) {
    return std::is_convertible_v<D, E> && !std::is_integral_v<D>;
  } else if constexpr (std::is_same_v<E, std::int32_t>) {
    return std::is_integral_v<D> && !std::is_same_v<D, bool> && sizeof(D) == sizeof(E) && std::is_signed_v<D>;
  } else {
    return std::is_same_v<D, E>;
  }
}

template <class Expected, class... Args>
struct Matches : std::false_type {};
template <class... E, class... Args>
  requires(sizeof...(E) == sizeof...(Args))
struct Matches<std::tuple<E...>, Args...> : std::bool_constant<(accepts<E, Args>() && ...)> {};

template <class Expected, class... Args>
inline constexpr bool kMatches = Matches<Expected, Args...>::value;

}  // namespace message_detail

// Logs the message with its arguments.
template <char... Kinds, class... Args>
void log_message(MessageId<Kinds...> id, Args... args) {
  static_assert(message_detail::kMatches<message_detail::PassedTuple<Kinds...>, Args...>,
                "the arguments do not match the message's kinds in its catalogue");
  host_log_message(id.catalog, id.number, args...);
}

// The message's text (with its arguments substituted) as a text handle.
template <char... Kinds, class... Args>
TextHandle text_from_message(MessageId<Kinds...> id, Args... args) {
  static_assert(message_detail::kMatches<message_detail::PassedTuple<Kinds...>, Args...>,
                "the arguments do not match the message's kinds in its catalogue");
  if constexpr (sizeof...(Kinds) == 0) {
    return host_text_from_message(id.catalog, id.number);
  } else {
    return host_text_from_message_args(id.catalog, id.number, args...);
  }
}

// Writes the message's text (with its arguments substituted) into `buffer`,
// at most `capacity` bytes, and returns its length as the host gives it.
template <char... Kinds, class... Args>
std::int32_t message_to_buffer(char* buffer, std::int32_t capacity, MessageId<Kinds...> id, Args... args) {
  static_assert(message_detail::kMatches<message_detail::PassedTuple<Kinds...>, Args...>,
                "the arguments do not match the message's kinds in its catalogue");
  return host_message_to_buffer(buffer, capacity, id.catalog, id.number, args...);
}

}  // namespace zav
