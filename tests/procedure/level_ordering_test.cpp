// ORDER= for the two CLASS levels of a two-sample group: which level comes
// first for numeric and character levels under each rule, frequencies with
// their ties, the raw texts of INTERNAL, the variable numbers that stay with
// acc_main, and the cut of trailing blanks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/module_entry.h"
#include "host_api.h"
#include "procedure/borva_state.h"
#include "procedure/level_ordering.h"

using namespace zav;

namespace {

class LevelOrderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = ::host_root;
    ::host_root = platform::host_root();
    init();
  }
  void init() {
    s_ = BorvaState{};
    s_.analysis_kind = KIND_TWO_SAMPLE;
    s_.analysis_count = 1;
    s_.class_format_length = 8;
    for (int k = 0; k < 2; ++k) {
      s_.class_level_text[k] = text_[k];
      s_.class_level_raw[k] = raw_[k];
    }
    first_.variable = 7;
    first_.second_variable = -1;
    s_.acc_main = &first_;
    s_.acc_class2 = &second_;
  }
  void TearDown() override { ::host_root = saved_root_; }

  // Levels as read: formatted texts, raw texts (character) or values, and
  // the n of each level's first record.
  void levels(const char* t0, const char* t1, bool numeric, double v0, double v1, double n0 = 3, double n1 = 3,
              const char* r0 = nullptr, const char* r1 = nullptr) {
    s_.class_type = numeric ? 1 : 2;
    std::memset(text_, ' ', sizeof text_);
    std::memcpy(text_[0], t0, std::strlen(t0));
    std::memcpy(text_[1], t1, std::strlen(t1));
    text_[0][8] = text_[1][8] = '\0';
    std::memset(raw_, ' ', sizeof raw_);
    if (r0 != nullptr) std::memcpy(raw_[0], r0, std::strlen(r0));
    if (r1 != nullptr) std::memcpy(raw_[1], r1, std::strlen(r1));
    s_.class_level_value[0] = v0;
    s_.class_level_value[1] = v1;
    s_.acc_main->n = n0;
    s_.acc_class2->n = n1;
  }

  zav::HostRoot* saved_root_ = nullptr;
  BorvaState s_{};
  char text_[2][9] = {};
  char raw_[2][257] = {};
  AnalysisAccumulator first_{}, second_{};
};

TEST_F(LevelOrderingTest, EachRuleForNumericAndCharacterLevels) {
  struct Case {
    const char* name;
    int32_t order;
    bool numeric;
    const char *t0, *t1;
    double v0, v1, n0, n1;
    const char* first;  // the level text first after ordering
  };
  const Case cases[] = {
      // Numeric 10 then 9 (right-aligned texts); FORMATTED compares "10" and "9".
      {"mixed numeric", zav::ORDER_MIXED, true, "      10", "       9", 10, 9, 3, 3, "       9"},
      {"internal numeric", zav::ORDER_INTERNAL, true, "      10", "       9", 10, 9, 3, 3, "       9"},
      {"data numeric", zav::ORDER_DATA, true, "      10", "       9", 10, 9, 3, 3, "      10"},
      {"formatted numeric", zav::ORDER_FORMATTED, true, "10", "9", 10, 9, 3, 3, "10"},
      {"mixed character", zav::ORDER_MIXED, false, "b", "a", 0, 0, 3, 3, "a"},
      {"formatted character", zav::ORDER_FORMATTED, false, "b", "a", 0, 0, 3, 3, "a"},
      {"freq more first", zav::ORDER_FREQ, false, "a", "b", 0, 0, 3, 5, "b"},
      {"freq tie by text", zav::ORDER_FREQ, false, "b", "a", 0, 0, 4, 4, "a"},
      {"freq tie by value", zav::ORDER_FREQ, true, "2", "1", 2, 1, 4, 4, "1"},
      {"freq larger kept", zav::ORDER_FREQ, true, "2", "1", 2, 1, 5, 4, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    init();
    s_.order_code = c.order;
    levels(c.t0, c.t1, c.numeric, c.v0, c.v1, c.n0, c.n1);
    const double n_first_expected = std::string(c.first) == c.t0 ? c.n0 : c.n1;
    std::string expected = c.first;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    order_levels(&s_);
    EXPECT_EQ(std::string(s_.class_level_text[0]), expected);
    EXPECT_EQ(s_.acc_main->n, n_first_expected);  // the records follow their level
    EXPECT_EQ(s_.acc_main->variable, 7);          // the variable numbers stay with acc_main
  }
}

// INTERNAL compares the raw character values, not their formatted texts.
TEST_F(LevelOrderingTest, InternalFollowsRawTexts) {
  s_.order_code = zav::ORDER_INTERNAL;
  levels("Low", "High", false, 0, 0, 3, 3, "2", "1");
  order_levels(&s_);
  EXPECT_STREQ(s_.class_level_text[0], "High");
  EXPECT_STREQ(s_.class_level_text[1], "Low");
}

// Crossover treatments seen first as (2, 1) are exchanged under MIXED and
// kept under DATA, so the first observation is then of sequence BA.
TEST_F(LevelOrderingTest, CrossoverTreatmentsWhenFirstSeen) {
  s_.analysis_kind = KIND_CROSSOVER;
  s_.treatment_type = 1;
  s_.treatment_format_length = 8;
  char a[9] = "       2", b[9] = "       1";
  s_.treatment_level_text[0] = a;
  s_.treatment_level_text[1] = b;
  s_.treatment_level_value[0] = 2;
  s_.treatment_level_value[1] = 1;
  s_.order_code = zav::ORDER_DATA;
  EXPECT_FALSE(order_treatments(&s_));
  s_.order_code = zav::ORDER_MIXED;
  EXPECT_TRUE(order_treatments(&s_));
  EXPECT_EQ(s_.treatment_level_value[0], 1.0);
  order_levels(&s_);
  EXPECT_STREQ(s_.treatment_level_text[0], "       1");
  // Every subject has one A and one B value: FREQ orders as MIXED.
  s_.treatment_level_value[0] = 3;
  s_.order_code = zav::ORDER_FREQ;
  EXPECT_TRUE(order_treatments(&s_));
}

}  // namespace
