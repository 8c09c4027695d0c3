// The nearest of some candidate words to a word that is none of them, by
// the optimal string alignment distance (edits with neighbours swapped).
#include "parser/near_words.h"

#include <algorithm>
#include <cctype>

namespace platform::parser {

namespace {

char folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  // Three rows of the table: two back (for swaps), one back, this one.
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= m; ++j) {
      const int same = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + same});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[m];
}

std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates) {
  const int allowed = word.size() >= 5 ? 2 : word.size() >= 3 ? 1 : 0;
  std::string best;
  int best_distance = allowed + 1;
  for (const std::string& c : candidates) {
    const int d = edit_distance(word, c);
    if (d == 0) return {};
    if (d < best_distance) best_distance = d, best = c;
  }
  return best;
}

}  // namespace platform::parser
