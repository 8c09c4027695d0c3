// The word a user most likely meant: the nearest of some candidates (the
// keywords a syntax error expected, the variables of the data set) within
// a few edits of a word that is not one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::parser {

// Edits that turn a into b, letter case ignored: a letter inserted,
// deleted or replaced, or two neighbours swapped, each counting one.
int edit_distance(std::string_view a, std::string_view b);

// The candidate nearest to word, at one edit for a word of three to four
// characters and at most two for a longer one (shorter words are near too
// much to say); the first of equals in the candidates' order. Empty when
// none is near enough or word is one of them.
std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace platform::parser
