// The word a user most likely meant: edit distances worked by hand, and
// which candidate is named, or none.
#include <gtest/gtest.h>

#include "parser/near_words.h"

namespace parser_test {
namespace {

using platform::parser::edit_distance;
using platform::parser::nearest_word;

TEST(NearWords, EditDistanceCountsEachEditOnce) {
  const struct {
    const char* a;
    const char* b;
    int edits;  // by hand
  } cases[] = {
      {"COCHRN", "COCHRAN", 1},   // an insertion
      {"clas", "CLASS", 1},       // letter case is no edit
      {"CHOCRAN", "COCHRAN", 2},  // H and O swapped, then O and C: two swaps
      {"VRA", "VAR", 1},          // a swap of neighbours
      {"ALPAH", "ALPHA", 1},
      {"extr", "extra", 1},
      {"x", "", 1},
      {"", "", 0},
      {"SIDES", "TOST", 5},  // every letter replaced (4), one deleted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.edits) << c.a << " " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.edits) << c.b << " " << c.a;
  }
}

TEST(NearWords, NamesTheNearestWithinTheEditsAWordAllows) {
  const std::vector<std::string> keywords = {"BY", "CLASS", "FREQ", "PAIRED", "VAR", "WEIGHT", "COCHRAN", "U", "L"};
  const struct {
    const char* word;
    const char* meant;
  } cases[] = {
      {"CLAS", "CLASS"},     // one edit, four letters
      {"COCHRN", "COCHRAN"},
      {"CHOCRAN", "COCHRAN"},  // two edits, seven letters
      {"WIEGTH", "WEIGHT"},
      {"VRA", "VAR"},        // one edit, three letters
      {"CLS", ""},           // two edits from CLASS: too many for three letters
      {"X", ""},             // one edit from U and L, but a letter is near anything
      {"BX", ""},            // one edit from BY, but two letters say too little
      {"CLASS", ""},         // a candidate itself is no misspelling
      {"SLOPE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_word(c.word, keywords), c.meant) << c.word;
  // Of two equally near, the first in the candidates' order.
  EXPECT_EQ(nearest_word("dose", {"dosa", "dost"}), "dosa");
}

}  // namespace
}  // namespace parser_test
