// The packed grammar tables as the host parser receives them: their counts
// and bounds, the reading rule of the prediction table, the action markers
// with their codes and arguments, token texts, repair costs and cheapest
// strings, and statements run through a small LL(1) driver that reads
// nothing but the descriptor's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "grammar_tables.h"
#include "host/module_entry.h"
#include "procedure/grammar_descriptor.h"
#include "zav/parse_records.h"

using namespace zav;

namespace {

using zav::GrammarDescriptor;

struct MarkerCase {
  int marker;
  int code;
  std::vector<int> args;
};

// The token texts by terminal number, read from the [tokens] section of the
// grammar source the tables are generated from.
const std::vector<std::string>& token_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const char* source = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
    std::ifstream in(std::string(source ? source : ".") + "/src/procedure/grammar/borva.grammar");
    std::string line;
    bool in_tokens = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        in_tokens = line == "[tokens]";
        continue;
      }
      if (!in_tokens || line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int number = 0;
      std::string text;
      if (!(fields >> number >> text)) continue;
      EXPECT_EQ(number, static_cast<int>(out.size()) + 1) << line;
      out.push_back(text);
    }
    return out;
  }();
  return texts;
}

// Reference data: the full action table of the statement grammar, written
// out here apart from the grammar source.
const MarkerCase kMarkers[105] = {
    {1, 21, {}},
    {2, 30, {208}},
    {3, 30, {108}},
    {4, 15, {}},
    {5, 30, {18}},
    {6, 36, {1}},
    {7, 36, {2}},
    {8, 30, {118}},
    {9, 10, {10}},
    {10, 2, {}},
    {11, 8, {0, 3}},
    {12, 29, {0}},
    {13, 29, {3}},
    {14, 29, {1}},
    {15, 29, {2}},
    {16, 10, {7}},
    {17, 10, {8}},
    {18, 10, {9}},
    {19, 10, {4}},
    {20, 10, {5}},
    {21, 10, {3}},
    {22, 10, {2}},
    {23, 10, {6}},
    {24, 10, {1}},
    {25, 9, {}},
    {26, 19, {1}},
    {27, 19, {2}},
    {28, 19, {3}},
    {29, 19, {4}},
    {30, 19, {5, 99}},
    {31, 19, {5, 20}},
    {32, 27, {}},
    {33, 25, {2}},
    {34, 25, {1}},
    {35, 16, {1, 1, 1}},
    {36, 26, {}},
    {37, 26, {1}},
    {38, 13, {1}},
    {39, 13, {2}},
    {40, 13, {3}},
    {41, 1, {}},
    {42, 3, {17}},
    {43, 18, {4, 1, 1, 2, 2, 3, 0}},
    {44, 4, {}},
    {45, 8, {1, 1}},
    {46, 8, {2, 3}},
    {47, 8, {3, 1}},
    {48, 22, {5}},
    {49, 22, {3}},
    {50, 22, {4}},
    {51, 22, {2}},
    {52, 22, {1}},
    {53, 8, {5, 1}},
    {54, 8, {6, 1}},
    {55, 17, {4, 1, 1, 2, 2, 3, 0}},
    {56, 5, {4}},
    {57, 6, {8}},
    {58, 20, {0, 1}},
    {59, 6, {9}},
    {60, 5, {5}},
    {61, 5, {13}},
    {62, 6, {11}},
    {63, 6, {12}},
    {64, 5, {16}},
    {65, 5, {43}},
    {66, 8, {15, 1}},
    {67, 22, {38}},
    {68, 22, {39}},
    {69, 22, {40}},
    {70, 22, {41}},
    {71, 22, {42}},
    {72, 5, {17}},
    {73, 5, {18}},
    {74, 5, {19}},
    {75, 5, {20}},
    {76, 5, {21}},
    {77, 5, {22}},
    {78, 5, {23}},
    {79, 5, {24}},
    {80, 5, {25}},
    {81, 5, {26}},
    {82, 5, {27}},
    {83, 5, {28}},
    {84, 5, {29}},
    {85, 5, {30}},
    {86, 5, {31}},
    {87, 5, {32}},
    {88, 5, {33}},
    {89, 5, {34}},
    {90, 5, {35}},
    {91, 5, {36}},
    {92, 5, {37}},
    {93, 8, {13, 3}},
    {94, 8, {14, 3}},
    {95, 5, {14}},
    {96, 5, {1}},
    {97, 5, {2}},
    {98, 5, {3}},
    {99, 6, {16, 1}},
    {100, 5, {7}},
    {101, 5, {8}},
    {102, 5, {9}},
    {103, 5, {10}},
    {104, 5, {11}},
    {105, 5, {12}},
};

// Terminal numbers by token text.
int tok(const std::string& text) {
  const std::vector<std::string>& texts = token_texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (text == texts[i]) return static_cast<int>(i) + 1;
  }
  ADD_FAILURE() << "no token " << text;
  return 0;
}

// Nonterminal symbol numbers used below (122 + index).
constexpr int kGoal = 122;
constexpr int kAgreementSuboptions = 140;
constexpr int kTostSecondBound = 170;
constexpr int kSidesValue = 174;
constexpr int kPairRequest = 186;
constexpr int kPairedStatement = 196;
constexpr int kProcStatement = 200;
constexpr int kNumberLiteral = 221;
constexpr int kTerminatedStatement = 222;

class GrammarTables : public ::testing::Test {
 protected:
  void SetUp() override { g = build_grammar_descriptor(); }
  void TearDown() override { free_grammar_descriptor(g); }

  // The prediction for (nonterminal symbol, terminal) by the reading rule,
  // or 0 for a syntax error.
  int predict(int symbol, int terminal) const {
    int a = symbol - g->first_nonterminal;
    int index = g->row_bases[a] + terminal;
    if (index < 0 || index >= g->table_size) return 0;
    int v = g->parse_table[index];
    if (v == 0 || g->production_lhs[std::abs(v) - 1] != a) return 0;
    return v;
  }

  std::vector<int> action_args_of(int marker) const {
    std::vector<int> out;
    int off = g->action_arg_offsets[marker - 1];
    if (off < 0) return out;
    for (int i = 1; i <= g->action_args[off]; ++i) out.push_back(g->action_args[off + i]);
    return out;
  }
  std::vector<int> cheapest(int symbol) const {
    int off = g->cheapest_string_offsets[symbol - g->first_nonterminal];
    return std::vector<int>(g->cheapest_strings + off + 1, g->cheapest_strings + off + 1 + g->cheapest_strings[off]);
  }
  std::string token_text(int terminal) const {
    const uint8_t* p = g->token_texts + g->token_text_offsets[terminal - 1];
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
  }

  // What the driver saw: whether the input was accepted, and the actions
  // met in order as (code, args).
  struct Run {
    bool accepted = false;
    std::vector<std::pair<int, std::vector<int>>> actions;
    std::map<int, std::vector<int>> lists;  // slot -> items, as ACT_SELECT_LIST,
                                           // ACT_APPEND_MARKER and ACT_ADD_ELEMENT build them
  };

  // Runs the token texts (one statement unit; ENDJB and $$$ are added) from
  // the goal. Name tokens carry the variable numbers of `names` in order.
  Run run(const std::vector<std::string>& texts, std::vector<int> names = {}) const {
    std::vector<int> input;
    for (const auto& t : texts) input.push_back(tok(t));
    input.push_back(zav::kTokenStatementEnd);
    input.push_back(zav::kTokenEndMarker);
    Run r;
    std::vector<int> stack{kGoal};
    size_t pos = 0, name_index = 0;
    int selected = -1, last_name = -1;
    while (!stack.empty()) {
      int top = stack.back();
      stack.pop_back();
      if (top < 0) {
        int code = g->action_codes[-top - 1];
        std::vector<int> args = action_args_of(-top);
        r.actions.push_back({code, args});
        if (code == zav::ACT_SELECT_LIST) selected = args.at(0);
        if (code == zav::ACT_APPEND_MARKER) r.lists[selected].push_back(-args.at(0));
        if (code == zav::ACT_ADD_ELEMENT && args.at(0) == zav::ELEM_NAME) r.lists[selected].push_back(last_name);
        continue;
      }
      if (top <= g->terminal_count) {
        if (input[pos] != top) return r;
        if (top == zav::kTokenName) last_name = name_index < names.size() ? names[name_index++] : 0;
        ++pos;
        continue;
      }
      int v = predict(top, input[pos]);
      if (v == 0) return r;
      const int16_t* rec = g->rhs_words + g->production_offsets[std::abs(v) - 1];
      for (int i = 1; i <= rec[0]; ++i) stack.push_back(rec[i]);  // stored last symbol first
    }
    r.accepted = pos == input.size();
    return r;
  }

  // The ACT_SET_FLAG numbers of a run.
  static std::set<int> flags(const Run& r) {
    std::set<int> out;
    for (const auto& [code, args] : r.actions) {
      if (code == zav::ACT_SET_FLAG) out.insert(args.at(0));
    }
    return out;
  }
  static std::vector<int> args_of_code(const Run& r, int code) {
    std::vector<int> out;
    for (const auto& [c, args] : r.actions) {
      if (c == code) out.push_back(args.empty() ? -1 : args.at(0));
    }
    return out;
  }

  fake_host::FakeHost host;
  GrammarDescriptor* g = nullptr;
};

// Header words of the descriptor and the used and allotted sizes of the
// fifteen tables.
TEST_F(GrammarTables, HeaderWordsAndTableCounts) {
  EXPECT_EQ(g->format_code, 1);
  EXPECT_EQ(g->first_nonterminal, 122);
  EXPECT_EQ(g->terminal_count, 121);
  EXPECT_EQ(g->table_size, 890);
  EXPECT_EQ(g->cost_infinity, 127);
  EXPECT_EQ(g->cost_limit, 63);
  EXPECT_EQ(g->cheapest_strings_length, 110);
  EXPECT_EQ(g->token_class_count, 19);

  namespace t = zav::grammar_tables;
  struct Count { const char* table; int used, expected_used, space, expected_space; };
  const Count counts[] = {
      {"rhs_words", t::k_rhs_words_used, 639, t::k_rhs_words_space, 640},
      {"production_offsets", t::k_production_offsets_used, 233, t::k_production_offsets_space, 240},
      {"production_lhs", t::k_production_lhs_used, 233, t::k_production_lhs_space, 240},
      {"parse_table", t::k_parse_table_used, 890, t::k_parse_table_space, 896},
      {"row_bases", t::k_row_bases_used, 102, t::k_row_bases_space, 112},
      {"action_codes", t::k_action_codes_used, 105, t::k_action_codes_space, 112},
      {"action_arg_offsets", t::k_action_arg_offsets_used, 105, t::k_action_arg_offsets_space, 112},
      {"action_args", t::k_action_args_used, 140, t::k_action_args_space, 144},
      {"token_texts", t::k_token_texts_used, 854, t::k_token_texts_space, 864},
      {"token_text_offsets", t::k_token_text_offsets_used, 121, t::k_token_text_offsets_space, 128},
      {"token_numbers", t::k_token_numbers_used, 121, t::k_token_numbers_space, 128},
      {"delete_costs", t::k_delete_costs_used, 121, t::k_delete_costs_space, 128},
      {"insert_costs", t::k_insert_costs_used, 223, t::k_insert_costs_space, 224},
      {"cheapest_string_offsets", t::k_cheapest_string_offsets_used, 102, t::k_cheapest_string_offsets_space, 112},
      {"cheapest_strings", t::k_cheapest_strings_used, 110, t::k_cheapest_strings_space, 112},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(c.used, c.expected_used) << c.table;
    EXPECT_EQ(c.space, c.expected_space) << c.table;
  }
  EXPECT_EQ(t::kPredictionEntries, 679);
  EXPECT_EQ(t::kMinRowBase, -101);
  EXPECT_EQ(t::kMaxRowBase, 769);
}

// The space after the used entries of every table is zero.
TEST_F(GrammarTables, SpaceAfterTheUsedEntriesIsZero) {
  namespace t = zav::grammar_tables;
  auto zero_after = [](const auto* table, int used, int space) {
    for (int i = used; i < space; ++i) {
      if (table[i] != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(zero_after(g->rhs_words, t::k_rhs_words_used, t::k_rhs_words_space));
  EXPECT_TRUE(zero_after(g->production_offsets, 233, 240));
  EXPECT_TRUE(zero_after(g->production_lhs, 233, 240));
  EXPECT_TRUE(zero_after(g->parse_table, 890, 896));
  EXPECT_TRUE(zero_after(g->row_bases, 102, 112));
  EXPECT_TRUE(zero_after(g->action_codes, 105, 112));
  EXPECT_TRUE(zero_after(g->action_arg_offsets, 105, 112));
  EXPECT_TRUE(zero_after(g->action_args, 140, 144));
  EXPECT_TRUE(zero_after(g->token_texts, 854, 864));
  EXPECT_TRUE(zero_after(g->token_text_offsets, 121, 128));
  EXPECT_TRUE(zero_after(g->token_numbers, 121, 128));
  EXPECT_TRUE(zero_after(g->delete_costs, 121, 128));
  EXPECT_TRUE(zero_after(g->insert_costs, 223, 224));
  EXPECT_TRUE(zero_after(g->cheapest_string_offsets, 102, 112));
  EXPECT_TRUE(zero_after(g->cheapest_strings, 110, 112));
}

// Production records follow each other without gaps, hold symbols and
// markers in range, and their left sides never decrease.
TEST_F(GrammarTables, ProductionRecordsAreContiguousAndInRange) {
  int expected_offset = 0;
  for (int n = 0; n < zav::kProductionCount; ++n) {
    ASSERT_EQ(g->production_offsets[n], expected_offset) << "production " << n + 1;
    int count = g->rhs_words[expected_offset];
    for (int i = 1; i <= count; ++i) {
      int s = g->rhs_words[expected_offset + i];
      EXPECT_TRUE((s >= 1 && s <= zav::kLastSymbol) || (s <= -1 && s >= -zav::kActionMarkerCount))
          << "production " << n + 1 << " symbol " << s;
    }
    expected_offset += count + 1;
    EXPECT_GE(g->production_lhs[n], 0);
    EXPECT_LT(g->production_lhs[n], zav::kNonterminalCount);
    if (n > 0) {
      EXPECT_GE(g->production_lhs[n], g->production_lhs[n - 1]);
    }
  }
  EXPECT_EQ(expected_offset, 639);
  // Production 1 is goal -> statement_unit $$$, stored last symbol first.
  EXPECT_EQ(g->production_lhs[0], 0);
  EXPECT_EQ(std::vector<int>(g->rhs_words, g->rhs_words + 3), (std::vector<int>{2, 121, 223}));
  // Production 145 (pair_request) in reverse: pair_side, marker 50 (append
  // -4), marker 47 (select list 3, numeric), pair_operator, pair_side, marker
  // 49 (append -3), marker 47.
  const int16_t* rec = g->rhs_words + g->production_offsets[144];
  EXPECT_EQ(std::vector<int>(rec, rec + 8), (std::vector<int>{7, 184, -50, -47, 183, 184, -49, -47}));
}

// Every non-zero cell belongs to exactly one row whose nonterminal is the
// left side of the production it names; no two rows collide; every
// nonterminal predicts something.
TEST_F(GrammarTables, EveryParseTableCellNamesAProductionOfItsRow) {
  std::vector<int> owners(g->table_size, 0);
  int entries = 0;
  for (int a = 0; a < zav::kNonterminalCount; ++a) {
    int in_row = 0;
    for (int t = 1; t <= zav::kTerminalCount; ++t) {
      int index = g->row_bases[a] + t;
      if (index < 0 || index >= g->table_size) continue;
      int v = g->parse_table[index];
      if (v == 0 || g->production_lhs[std::abs(v) - 1] != a) continue;
      ++owners[index];
      ++in_row;
      ++entries;
    }
    EXPECT_GT(in_row, 0) << "nonterminal index " << a;
  }
  EXPECT_EQ(entries, 679);
  for (int i = 0; i < g->table_size; ++i) {
    if (g->parse_table[i] != 0) {
      EXPECT_EQ(owners[i], 1) << "cell " << i;
    }
  }
  EXPECT_EQ(*std::min_element(g->row_bases, g->row_bases + 102), -101);
  EXPECT_EQ(*std::max_element(g->row_bases, g->row_bases + 102), 769);
}

// Predictions worked by hand from FIRST and FOLLOW: positive on a FIRST
// terminal, negative for a nullable production on a FOLLOW terminal, none
// where the pair is an error (also where a negative base would index below
// the table).
TEST_F(GrammarTables, PredictionsFollowFirstAndFollow) {
  struct Case { int symbol; const char* token; int expected; };
  const Case cases[] = {
      {kGoal, "BORVA", 1},                   // goal -> statement_unit $$$
      {kGoal, "VAR", 1},
      {kGoal, "$$$", 0},
      {kAgreementSuboptions, "(", 38},        // ( agreement_suboption ... )
      {kAgreementSuboptions, ")", -39},       // empty: ")" closes the plot list
      {kTostSecondBound, ",", 108},
      {kTostSecondBound, ")", -109},
      {kSidesValue, "INT", 116},
      {kSidesValue, "NBR", 0},                // SIDES= takes INT only
      {kSidesValue, "L", 117},
      {kSidesValue, "UPPER$", 118},
      {kProcStatement, "BORVA", 180},
      {kProcStatement, "ENDJB", 0},
      {kPairRequest, "(", 145},
      {kPairRequest, "NAMEX", 145},
      {kNumberLiteral, "DATETIME", 231},
      {kTerminatedStatement, "BY", 232},
      {190, "IGNOREPERIOD", 152},              // var_suboption_list
      {190, "ENDJB", -153},
      {203, ":", 190},                         // name_suffix: a: is a prefix
      {203, "-", 189},
      {203, "NAMEX", -191},                    // a name after a name
      {203, "ENDJB", -191},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(predict(c.symbol, tok(c.token)), c.expected) << "symbol " << c.symbol << " on " << c.token;
  }
  // The row of the least base reads below index 0 for small terminals.
  int a = static_cast<int>(std::min_element(g->row_bases, g->row_bases + 102) - g->row_bases);
  EXPECT_LT(g->row_bases[a] + 1, 0);
  EXPECT_EQ(predict(122 + a, 1), 0);
}

// Every marker has the code and arguments of the action table.
TEST_F(GrammarTables, EveryActionMarkerMapsToItsCodeAndArguments) {
  for (const auto& m : kMarkers) {
    EXPECT_EQ(g->action_codes[m.marker - 1], m.code) << "marker " << m.marker;
    EXPECT_EQ(action_args_of(m.marker), m.args) << "marker " << m.marker;
    if (m.args.empty()) {
      EXPECT_EQ(g->action_arg_offsets[m.marker - 1], -1) << "marker " << m.marker;
    }
  }
  // Shared records: (2, 3) of marker 46 lies inside (4, 1, 1, 2, 2, 3, 0) of marker 43.
  int outer = g->action_arg_offsets[42], inner = g->action_arg_offsets[45];
  EXPECT_GT(inner, outer);
  EXPECT_LE(inner + 3, outer + 8);
}

// Markers 1, 9 and 26 to 40 stand in no production; every other marker
// stands in at least one.
TEST_F(GrammarTables, UnusedMarkersAreExactlyTheListedOnes) {
  std::set<int> used;
  for (int i = 0; i < 639; ++i) {
    if (g->rhs_words[i] < 0) used.insert(-g->rhs_words[i]);
  }
  for (int k = 1; k <= 105; ++k) {
    bool unused = k == 1 || k == 9 || (k >= 26 && k <= 40);
    EXPECT_EQ(used.count(k) == 0, unused) << "marker " << k;
  }
}

TEST_F(GrammarTables, TokenTextsAndNumbers) {
  const std::vector<std::string>& texts = token_texts();
  ASSERT_EQ(texts.size(), 121u);
  EXPECT_EQ(texts.front(), "ENDJB");
  EXPECT_EQ(texts.back(), "$$$");
  int offset = 0;
  for (int t = 1; t <= 121; ++t) {
    EXPECT_EQ(g->token_text_offsets[t - 1], offset);
    EXPECT_EQ(token_text(t), texts[t - 1]);
    EXPECT_EQ(g->token_numbers[t - 1], t);
    offset += 1 + static_cast<int>(texts[t - 1].size());
  }
  EXPECT_EQ(offset, 854);
}

// Delete and insert costs of the cost table; a nonterminal's insert cost is
// the sum over its cheapest string, the goal's is infinite.
TEST_F(GrammarTables, RepairCosts) {
  struct Cost { int terminal; int del; int ins; };
  const Cost costs[] = {{1, 10, 10}, {2, 50, 1}, {3, 50, 2}, {4, 50, 2}, {5, 50, 4}, {6, 50, 5},
                        {7, 50, 3}, {8, 50, 50}, {9, 50, 50}, {10, 50, 50}, {11, 50, 50}, {12, 10, 10},
                        {19, 10, 10}, {23, 10, 10}, {101, 10, 10}, {120, 10, 10}, {121, 127, 127}};
  for (const auto& c : costs) {
    EXPECT_EQ(g->delete_costs[c.terminal - 1], c.del) << c.terminal;
    EXPECT_EQ(g->insert_costs[c.terminal - 1], c.ins) << c.terminal;
  }
  for (int t = 12; t <= 120; ++t) EXPECT_EQ(g->delete_costs[t - 1], 10) << t;
  for (int s = 122; s <= 223; ++s) {
    int sum = 0;
    for (int t : cheapest(s)) sum += g->insert_costs[t - 1];
    EXPECT_EQ(g->insert_costs[s - 1], s == kGoal ? 127 : sum) << "symbol " << s;
  }
}

// Cheapest strings and insert costs worked by hand.
TEST_F(GrammarTables, CheapestStringExamples) {
  struct Case { int symbol; std::vector<std::string> string; int cost; };
  const Case cases[] = {
      {kPairRequest, {"NAMEX", "*", "NAMEX"}, 12},
      {kPairedStatement, {"PAIRED", "NAMEX", "*", "NAMEX"}, 22},
      {kNumberLiteral, {"INT"}, 2},
      {kProcStatement, {"BORVA"}, 10},
      {kTerminatedStatement, {"BORVA", "ENDJB"}, 20},
      {kGoal, {}, 127},
      {kAgreementSuboptions, {}, 0},  // nullable: empty at cost 0
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (int t : cheapest(c.symbol)) got.push_back(token_text(t));
    EXPECT_EQ(got, c.string) << "symbol " << c.symbol;
    EXPECT_EQ(g->insert_costs[c.symbol - 1], c.cost) << "symbol " << c.symbol;
  }
  // Empty strings point at a record of count 0.
  EXPECT_EQ(g->cheapest_strings[g->cheapest_string_offsets[0]], 0);
}

// Each cheapest string is a sentence of its nonterminal's grammar: with the
// terminated statement's string the driver accepts a whole unit.
TEST_F(GrammarTables, CheapestStatementIsAccepted) {
  std::vector<std::string> texts;
  for (int t : cheapest(kTerminatedStatement)) texts.push_back(token_text(t));
  texts.pop_back();  // run() adds the statement end itself
  EXPECT_TRUE(run(texts).accepted);
}

// Statements of every kind through the table-driven driver: what is
// accepted, what is refused, and the actions the tables call for.
TEST_F(GrammarTables, StatementsParseByTheTables) {
  struct Case { std::vector<std::string> texts; bool accepted; };
  const Case cases[] = {
      {{"BORVA"}, true},
      {{"BORVA", "DATA", "=", "NAMEX", "(", ")", "COCHRAN", "H0", "=", "NBR", "ALPHA", "=", "NBR"}, true},
      {{"BORVA", "CI", "=", "EQUAL", "NONE", "BYVAR", "NOBYVAR", "SIDES", "=", "INT"}, true},
      {{"BORVA", "SIDES", "=", "NBR"}, false},  // SIDES= takes an integer only
      {{"BORVA", "DIST", "=", "LOG$", "TEST", "=", "RATIO", "TOST", "(", "NBR", ",", "NBR", ")"}, true},
      {{"BORVA", "TOST", "(", "NBR", ")", "ORDER", "=", "DATA", "XDEVTESTX$"}, true},
      {{"BORVA", "PLOTS", "(", "ONLY", "SHOWH0", ")", "=", "(", "HISTOGRAM", "INTERVAL", "(", "TYPE", "=", "PERIOD",
        ")", "SUMMARY", "(", "UNPACK", ")", "AGREEMENT", "(", "TYPE", "=", "TREATMENT", ")", ")"}, true},
      {{"BORVA", "PLOTS", "=", "NONE"}, true},
      {{"VAR"}, true},
      {{"VAR", "NAMEX", "-", "NAMEX", "NAMEX", "-", "-", "NAMEX", "NAMEX", ":", "_NUMERIC_", "/", "IGNOREPERIOD",
        "CROSSOVER", "=", "(", "NAMEX", "NAMEX", ")"}, true},
      {{"VAR", "NAMEX", "-", "NUMERIC", "-", "NAMEX", "NAMEX", "-", "CHAR", "-", "NAMEX", "_ALL_"}, true},
      {{"CLASS", "NAMEX"}, true},
      {{"CLASS", "NAMEX", "NAMEX"}, false},  // exactly one variable
      {{"CLASS"}, false},
      {{"FREQ", "NAMEX"}, true},
      {{"WEIGHTS$", "VLITERAL"}, true},
      {{"PAIRED", "NAMEX", "*", "NAMEX", "(", "NAMEX", "NAMEX", ")", ":", "(", ")"}, true},
      {{"PAIRED"}, false},                   // one request at least
      {{"PAIRED", "NAMEX", "NAMEX"}, false},  // an operator between the sides
      {{"BY", "DESCENDING", "NAMEX", "NOTSORTED", "NAMEX", "NOTSORTED"}, true},
      {{"BORVA", "ALPHA", "=", "QS"}, false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& t : c.texts) text += t + " ";
    EXPECT_EQ(run(c.texts).accepted, c.accepted) << text;
  }
}

TEST_F(GrammarTables, ProcedureOptionsSetTheirFlagsAndSlots) {
  Run r = run({"BORVA", "DATA", "=", "NAMEX", "ALPHA", "=", "NBR", "SIDES", "=", "L", "TOST", "(", "NBR", ",", "NBR",
               ")", "PLOTS", "(", "ONLY", ")", "=", "(", "HISTOGRAM", "INTERVAL", "(", "TYPE", "=", "$PRD", ")", ")",
               "CI", "=", "UMP$", "XDEVTESTX$"});
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(flags(r), (std::set<int>{zav::OPT_SIDES_L, zav::OPT_TOST, zav::OPT_PLOTS, zav::OPT_PLOTS_ONLY,
                                     zav::OPT_PLOT_HISTOGRAM, zav::OPT_PLOT_INTERVAL, zav::OPT_INTERVAL_PERIOD,
                                     zav::OPT_CI_UMPU, zav::OPT_XDEVTESTX}));
  EXPECT_EQ(args_of_code(r, zav::ACT_STORE_NUMBER), (std::vector<int>{zav::SLOT_ALPHA, zav::SLOT_TOST_FIRST,
                                                                      zav::SLOT_TOST_SECOND}));
  // Begin, slot count, DATA=, the default data set, end: in statement order.
  std::vector<int> frame;
  for (const auto& [code, args] : r.actions) {
    if (code == zav::ACT_PROC_BEGIN || code == zav::ACT_SLOT_COUNT || code == zav::ACT_OPEN_DATASET ||
        code == zav::ACT_DEFAULT_DATASET || code == zav::ACT_PROC_END) {
      frame.push_back(code);
    }
  }
  EXPECT_EQ(frame, (std::vector<int>{zav::ACT_PROC_BEGIN, zav::ACT_SLOT_COUNT, zav::ACT_OPEN_DATASET,
                                     zav::ACT_DEFAULT_DATASET, zav::ACT_PROC_END}));
  EXPECT_EQ(args_of_code(r, zav::ACT_SLOT_COUNT), (std::vector<int>{17}));

  Run sides = run({"BORVA", "SIDES", "=", "INT"});
  EXPECT_TRUE(flags(sides).empty());
  EXPECT_EQ(args_of_code(sides, zav::ACT_STORE_NUMBER), (std::vector<int>{zav::SLOT_SIDES}));
  for (const auto& [code, args] : sides.actions) {
    if (code == zav::ACT_STORE_NUMBER) {
      EXPECT_EQ(args, (std::vector<int>{16, 1}));
    }
  }
}

// The PAIRED example of the parsed statements: a * b and c : d.
TEST_F(GrammarTables, PairedStatementBuildsTheMarkedList) {
  const int a = 10, b = 11, c = 12, d = 13;
  Run r = run({"PAIRED", "NAMEX", "*", "NAMEX", "NAMEX", ":", "NAMEX"}, {a, b, c, d});
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.lists[zav::SLOT_PAIRED], (std::vector<int>{-3, a, -2, -4, b, -3, c, -1, -4, d, -5}));

  Run sides = run({"PAIRED", "(", "NAMEX", "NAMEX", ")", "*", "NAMEX"}, {a, b, c});
  ASSERT_TRUE(sides.accepted);
  EXPECT_EQ(sides.lists[zav::SLOT_PAIRED], (std::vector<int>{-3, a, b, -2, -4, c, -5}));
}

TEST_F(GrammarTables, ByStatementItemsComeInOrder) {
  Run r = run({"BY", "DESCENDING", "NAMEX", "NOTSORTED", "NAMEX", "NOTSORTED"}, {1, 2});
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(args_of_code(r, zav::ACT_BY_ITEM), (std::vector<int>{1, 2, 3, 1, 3, 0}));
  EXPECT_EQ(r.lists[zav::SLOT_BY], (std::vector<int>{1, 2}));
}

TEST_F(GrammarTables, OrderOptionAppendsItsCode) {
  Run r = run({"BORVA", "ORDER", "=", "FREQ", "ORDER", "=", "MIXED"});
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.lists[zav::SLOT_ORDER], (std::vector<int>{-zav::ORDER_FREQ, -zav::ORDER_MIXED}));
}

}  // namespace
