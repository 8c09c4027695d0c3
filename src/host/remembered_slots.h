// The slots of a table of texts remembered for a text session (see
// text_session.h): a key may sit in either of two neighbouring slots, its
// own and the one beside it, so that two keys of a step that fall on one
// slot do not put each other out at every BY group (a step names a few
// dozen literals, columns and labels, again and again). Entries carry the
// session they were made in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav {

// The entry of the pair of `slot` that `holds` takes for its key, or null.
template <class Entry, std::size_t N, class Holds>
Entry* find_remembered(Entry (&table)[N], std::size_t slot, Holds holds) {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "a table of a power of two entries");
  Entry& first = table[slot & (N - 1)];
  if (holds(first)) return &first;
  Entry& second = table[(slot ^ 1) & (N - 1)];
  if (holds(second)) return &second;
  return nullptr;
}

// The entry a new key of the session takes: one of the pair that holds
// nothing of the session, else its own slot, whose entry moves to the other
// slot in place of the one there.
template <class Entry, std::size_t N>
Entry& place_remembered(Entry (&table)[N], std::size_t slot, std::uint64_t session) {
  Entry& first = table[slot & (N - 1)];
  if (first.session != session) return first;
  Entry& second = table[(slot ^ 1) & (N - 1)];
  if (second.session != session) return second;
  second = first;
  return first;
}

}  // namespace zav
