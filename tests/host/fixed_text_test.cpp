// The blank-padded text helpers on tables of cases. Every text is copied to
// the very end of its own heap block, so AddressSanitizer stops any read
// past it; get_trimmed_length is also run at every start alignment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/fixed_text.h"

namespace {

// A heap block of exactly text.size() bytes holding text.
struct Tight {
  explicit Tight(const std::string& text) : block(new char[text.size() ? text.size() : 1]), size(text.size()) {
    std::memcpy(block.get(), text.data(), text.size());
  }
  char* data() { return block.get(); }
  std::unique_ptr<char[]> block;
  std::size_t size;
};

struct TrimCase {
  std::string text;
  std::int32_t expected;
};

TEST(TrimmedLength, TableOfCasesAtEveryAlignment) {
  const std::vector<TrimCase> cases = {
      {"", 0},
      {"A", 1},
      {" ", 0},
      {"AB" + std::string(30, ' '), 2},         // length 32
      {std::string(40, ' '), 0},                // all blanks
      {std::string(16, 'x') + "y", 17},         // 17 bytes, last not blank
      {"abc   ", 3},
      {"a\tb\t  ", 4},                           // only 0x20 counts as blank
      {std::string(17, ' '), 0},
      {"x" + std::string(16, ' '), 1},
      {std::string(9, 'z') + std::string(23, ' '), 9},
      {std::string(100, 'q') + " ", 100},
      {"q" + std::string(99, ' ') + "r" + std::string(57, ' '), 101},
  };
  for (const TrimCase& c : cases) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
      // The text ends at the block's end and starts at each alignment.
      std::unique_ptr<char[]> block(new char[c.text.size() + shift + 1]);
      char* start = block.get() + shift + 1;
      std::memcpy(start, c.text.data(), c.text.size());
      Tight tight(c.text);
      EXPECT_EQ(zav::get_trimmed_length(tight.data(), static_cast<std::int32_t>(c.text.size())), c.expected)
          << '"' << c.text << '"';
      EXPECT_EQ(zav::get_trimmed_length(start, static_cast<std::int32_t>(c.text.size())), c.expected)
          << '"' << c.text << "\" shift " << shift;
    }
  }
}

TEST(TrimmedLength, NegativeLengthIsEmpty) {
  Tight t("abc");
  EXPECT_EQ(zav::get_trimmed_length(t.data(), -1), 0);
  EXPECT_EQ(zav::get_trimmed_length(t.data(), -100), 0);
}

TEST(AllBytesEqual, Cases) {
  Tight blanks("    ");
  Tight mixed("  x ");
  EXPECT_EQ(zav::all_bytes_equal(32, blanks.data(), 4), 1);
  EXPECT_EQ(zav::all_bytes_equal(32, mixed.data(), 4), 0);
  EXPECT_EQ(zav::all_bytes_equal(32, mixed.data(), 2), 1);
  EXPECT_EQ(zav::all_bytes_equal(32, blanks.data(), 0), 1);
  EXPECT_EQ(zav::all_bytes_equal(32, blanks.data(), -3), 1);
  EXPECT_EQ(zav::all_bytes_equal(300, blanks.data(), 1), 0);  // no byte is 300
  Tight high("\xff\xff");
  EXPECT_EQ(zav::all_bytes_equal(255, high.data(), 2), 1);  // compared unsigned
}

struct SearchCase {
  std::string text;
  std::string needle;
  std::int32_t needle_length;  // as passed; -1 = NUL-terminated needle
  std::int32_t expected;
};

TEST(FindSubstring, TableOfCases) {
  const std::vector<SearchCase> cases = {
      {"SYN SEM", "SEM", 3, 4},
      {"SY", "SYN", 3, -1},       // needle longer than the text
      {"abc", "", 0, 0},          // empty needle
      {"abc", "bc", -1, 1},       // NUL-terminated needle counted first
      {"abc", "", -1, 0},         // empty terminated needle
      {"", "a", 1, -1},           // empty text
      {"aaab", "aab", 3, 1},
      {"abcabc", "cab", 3, 2},
      {"abc", "abc", 3, 0},
      {"abd", "abc", 3, -1},
      {"xxSEM", "SEM", 3, 2},     // at the very end of the text
  };
  for (const SearchCase& c : cases) {
    Tight text(c.text);
    std::string needle_storage = c.needle;  // terminated for the -1 cases
    const char* needle = c.needle_length < 0 ? needle_storage.c_str() : nullptr;
    std::unique_ptr<Tight> tight_needle;
    if (c.needle_length >= 0) {
      tight_needle = std::make_unique<Tight>(c.needle);
      needle = tight_needle->data();
    }
    EXPECT_EQ(zav::find_substring(text.data(), static_cast<std::int32_t>(c.text.size()), needle, c.needle_length),
              c.expected)
        << c.needle << " in " << c.text;
  }
  EXPECT_EQ(zav::find_substring("abc", 3, nullptr, -1), 0);  // null needle
}

TEST(FindFirstOfSet, Cases) {
  Tight text("a&b");
  EXPECT_EQ(zav::find_first_of_set(text.data(), 3, "&%", 2), 1);
  EXPECT_EQ(zav::find_first_of_set(text.data(), 3, nullptr, 2), -1);
  EXPECT_EQ(zav::find_first_of_set(nullptr, 3, "&", 1), -1);
  EXPECT_EQ(zav::find_first_of_set(text.data(), 0, "a", 1), -1);
  EXPECT_EQ(zav::find_first_of_set(text.data(), 3, "xyz", 3), -1);
  EXPECT_EQ(zav::find_first_of_set(text.data(), 3, "b", 1), 2);
  EXPECT_EQ(zav::min_int(3, -4), -4);
  EXPECT_EQ(zav::min_int(2, 2), 2);
  EXPECT_EQ(zav::return_null(), nullptr);
}

struct QuoteCase {
  std::string text;
  std::int32_t kind;
  std::int32_t quoted_length;
  std::string expected;   // the whole buffer's content after the call
  std::int32_t result;
};

TEST(QuoteMacroText, TableOfCases) {
  const std::vector<QuoteCase> cases = {
      {"a'b", 2, 0, "'a''b'", 6},
      {"a&b", 1, 0, "%nrstr(\"a&b\")", 13},
      {"abc", 3, 0, "'abc'n", 6},
      {"abc", 1, 0, "\"abc\"", 5},
      {"a\"b", 1, 0, "\"a\"\"b\"", 6},
      {"a%(b)", 1, 0, "%nrstr(\"a%%%(b%)\")", 18},
      {"", 2, 0, "''", 2},
      {"abcd", 2, 2, "'ab'cd", 4},      // only the first two bytes quoted; the tail follows
      {"abc", 2, 3, "'abc'", 5},        // quoted length equal to the length: whole text
      {"abc", 2, 99, "'abc'", 5},       // larger than the text: whole text, no over-read
  };
  for (const QuoteCase& c : cases) {
    const std::int32_t capacity = static_cast<std::int32_t>(c.expected.size());
    std::string buffer = c.text + std::string(static_cast<std::size_t>(capacity) - c.text.size(), '#');
    Tight tight(buffer);
    EXPECT_EQ(zav::quote_macro_text(tight.data(), static_cast<std::int32_t>(c.text.size()), c.kind,
                                    c.quoted_length, capacity),
              c.result)
        << c.text;
    EXPECT_EQ(std::string(tight.data(), tight.size), c.expected) << c.text;
  }
}

TEST(QuoteMacroText, RefusesWhatDoesNotFitAndLeavesTheBuffer) {
  Tight tight("a'b  ");  // room for 5 bytes; 'a''b' needs 6
  EXPECT_EQ(zav::quote_macro_text(tight.data(), 3, 2, 0, 5), -1);
  EXPECT_EQ(std::string(tight.data(), 5), "a'b  ");
  EXPECT_EQ(zav::quote_macro_text(tight.data(), -1, 2, 0, 5), -1);
}

struct Node {
  void* left;
  void* right;
  std::int16_t balance;
  std::uint32_t key;
};
constexpr std::int32_t kKeyOffset = static_cast<std::int32_t>(offsetof(Node, key));

int height(const Node* n) {
  if (!n) return 0;
  return 1 + std::max(height(static_cast<Node*>(n->left)), height(static_cast<Node*>(n->right)));
}

// Checks order, balance factors and the AVL property; returns the count.
int check_tree(const Node* n, std::uint32_t low, std::uint32_t high) {
  if (!n) return 0;
  EXPECT_GE(n->key, low);
  EXPECT_LE(n->key, high);
  const int hl = height(static_cast<Node*>(n->left));
  const int hr = height(static_cast<Node*>(n->right));
  EXPECT_EQ(n->balance, hr - hl) << "node " << n->key;
  return 1 + check_tree(static_cast<Node*>(n->left), low, n->key - 1) +
         check_tree(static_cast<Node*>(n->right), n->key + 1, high);
}

TEST(TreeInsert, ThreeKeysRotateToABalancedRoot) {
  Node nodes[4] = {};
  for (int i = 0; i < 3; ++i) nodes[i].key = static_cast<std::uint32_t>(i + 1);
  void* root = nullptr;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(zav::ztrebld_fixed_key(&root, &nodes[i], 0, kKeyOffset), &nodes[i]);
  ASSERT_EQ(root, &nodes[1]);
  EXPECT_EQ(nodes[1].left, &nodes[0]);
  EXPECT_EQ(nodes[1].right, &nodes[2]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nodes[i].balance, 0);
  nodes[3].key = 2;  // a key already present returns the node that holds it
  EXPECT_EQ(zav::ztrebld_fixed_key(&root, &nodes[3], 0, kKeyOffset), &nodes[1]);
  EXPECT_EQ(nodes[3].left, nullptr);
}

TEST(TreeInsert, ManyKeysStayOrderedAndBalanced) {
  std::vector<Node> nodes(500);
  void* root = nullptr;
  std::uint32_t x = 12345;
  int inserted = 0;
  for (Node& n : nodes) {
    x = x * 1103515245u + 12345u;
    n.key = (x >> 8) % 2000;  // with repeats
    if (zav::ztrebld_fixed_key(&root, &n, 0, kKeyOffset) == &n) ++inserted;
  }
  EXPECT_EQ(check_tree(static_cast<Node*>(root), 0, 0xFFFFFFFF), inserted);
  EXPECT_LE(height(static_cast<Node*>(root)), 13);  // 1.44 log2(n) bound
  // Byte keys placed right after the balance word: inserting must not touch them.
  struct ByteNode {
    void* left;
    void* right;
    std::int16_t balance;
    char key[6];
  };
  static_assert(offsetof(ByteNode, key) == 18);
  std::vector<ByteNode> packed(40);
  void* proot = nullptr;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    std::snprintf(packed[i].key, sizeof packed[i].key, "k%04zu", (i * 7) % 40);
    packed[i].left = packed[i].right = &packed[0];  // garbage links: cleared on insertion
    packed[i].balance = 9;
    EXPECT_EQ(zav::ztrebld_fixed_key(&proot, &packed[i], 5, 18), &packed[i]);
  }
  for (std::size_t i = 0; i < packed.size(); ++i) {
    char expected[6];
    std::snprintf(expected, sizeof expected, "k%04zu", (i * 7) % 40);
    EXPECT_STREQ(packed[i].key, expected);
  }
  // Byte keys (memcmp order) over 4 bytes.
  std::vector<Node> bytes(64);
  void* broot = nullptr;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i].key = static_cast<std::uint32_t>(i * 2654435761u);
    EXPECT_EQ(zav::ztrebld_fixed_key(&broot, &bytes[i], 4, kKeyOffset), &bytes[i]);
  }
}

}  // namespace
