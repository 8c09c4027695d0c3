// The text helpers of the naming records, on fields worked by hand: the
// one normalisation of generated names (the host's, or the library's own
// repair of names that read as numbers, under VALIDVARNAME), names cut to a
// limit with a suffix, the join of non-blank characters, and the common left
// alignment of the labels of a numeric CLASS variable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host_api.h"
#include "modelling/design/naming_records.h"
#include "common/step_run.h"

namespace {

std::string field(const std::string& text, std::size_t width) {
  std::string f(width, ' ');
  f.replace(0, std::min(text.size(), width), text.substr(0, std::min(text.size(), width)));
  return f;
}

class NamingHelpers : public ::testing::Test {
 protected:
  void TearDown() override { platform::clear_options(); }
};

struct ValidNameCase {
  const char* validvarname;
  std::string name;  // the 32-character field's text
  std::int32_t host;
  std::string expected;  // the field's text, blank-filled to 32
};

TEST_F(NamingHelpers, MakeValidName) {
  const std::vector<ValidNameCase> cases = {
      // The library's own repair of a text that reads as a number.
      {"V7", "-1.5", 0, "N1D5"},
      {"V7", "  +2.5E3", 0, "P2D5E3"},  // left-justified first
      {"V6", "1-2", 0, "1N2"},
      {"V7", "12", 0, "12"},            // digits only: nothing to replace
      {"V7", "E5", 0, "E5"},            // E first: not a number
      {"V7", "-1.5a", 0, "-1.5a"},      // a letter outside the number set
      {"V7", "  ab", 0, "ab"},          // not a number, still left-justified
      {"V7", std::string("1.5\0-9", 6), 0, "1D5"},  // ended at the NUL
      // VALIDVARNAME=ANY keeps the name as it is.
      {"ANY", " -1.5", 0, " -1.5"},
      {"any", "-1.5", 0, "-1.5"},
      // The host's normalisation: letters, digits and '_', no digit first.
      {"V7", "-1.5", 1, "_1_5"},
      {"V7", "a b*c", 1, "a_b_c"},
      {"V7", "9lives", 1, "_lives"},
  };
  for (const ValidNameCase& c : cases) {
    platform::set_option("VALIDVARNAME", c.validvarname);
    std::string got = field(c.name, 32);
    step_test::run_as_step([&] { zav::make_valid_name(nullptr, got.data(), 32, c.host); });
    EXPECT_EQ(got, field(c.expected, 32)) << c.validvarname << " [" << c.name << "] host " << c.host;
  }
}

TEST_F(NamingHelpers, MakeValidNameWithinItsLength) {
  // Only the given length is repaired; the bytes after it stay.
  std::string text = "-1.5 -2.5";
  step_test::run_as_step([&] { zav::make_valid_name(nullptr, text.data(), 4, 0); });
  EXPECT_EQ(text, "N1D5 -2.5");
}

struct TruncateCase {
  const char* validvarname;
  std::string name;
  std::int32_t limit;
  const char* suffix;  // null: none
  std::int32_t at_end;
  std::string expected;
};

TEST_F(NamingHelpers, TruncateNamesWithSuffix) {
  const std::vector<TruncateCase> cases = {
      {"V7", "abcdefghij", 8, nullptr, 0, "abcdefgh"},
      {"V7", "abc", 8, nullptr, 0, "abc"},
      {"V7", "abc", 8, "_1", 0, "abc_1"},      // after the name
      {"V7", "abcdefg", 8, "_1", 0, "abcdef_1"},  // over its end at the limit
      {"V7", "abcdefghij", 8, "_1", 0, "abcdef_1"},
      {"V7", "abc", 8, "_1", 1, "a_1"},        // over the name's last characters
      {"V7", "abcdefghij", 8, "_1", 1, "abcdef_1"},
      {"V7", "a", 8, "_12", 1, "_12"},         // a suffix longer than the name
      // A limit outside 1 to 32 is the VALIDVARNAME limit: 8 under V6, else 32.
      {"V6", "abcdefghij", 0, nullptr, 0, "abcdefgh"},
      {"V6", "abcdefghij", 33, "X", 1, "abcdefgX"},
      {"V7", "abcdefghij", -1, "_2", 0, "abcdefghij_2"},
      {"V7", std::string(32, 'n'), 0, "_2", 0, std::string(30, 'n') + "_2"},
  };
  for (const TruncateCase& c : cases) {
    platform::set_option("VALIDVARNAME", c.validvarname);
    std::vector<zav::EffectInfo> records(2);
    std::memcpy(records[0].name, field(c.name, 32).data(), 32);
    std::memcpy(records[1].name, field("other", 32).data(), 32);
    step_test::run_as_step([&] {
      zav::truncate_names_with_suffix(records.data(), 1, c.limit, c.suffix,
                                      c.suffix ? static_cast<std::int32_t>(std::strlen(c.suffix)) : 0, c.at_end);
    });
    EXPECT_EQ(std::string(records[0].name, 32), field(c.expected, 32))
        << c.name << " limit " << c.limit << " suffix " << (c.suffix ? c.suffix : "(none)") << " at end " << c.at_end;
    EXPECT_EQ(std::string(records[1].name, 32), field("other", 32));  // only count records
  }
}

TEST(NamingText, ConcatNonblank) {
  struct Case {
    const char* a;
    std::int32_t a_length;
    const char* b;
    std::int32_t b_length;
    std::int32_t width;
    std::string expected;
    std::int32_t count;
  };
  const std::vector<Case> cases = {
      {" a b ", 5, "c  d", 4, 8, "abcd    ", 4},
      {"abc", 3, "def", 3, 4, "abcd", 4},  // cut at the width
      {"ab", 2, nullptr, 0, 3, "ab ", 2},
      {nullptr, 0, "x y", 3, 3, "xy ", 2},
      {"   ", 3, "  ", 2, 2, "  ", 0},
      {"abcdef", 3, "xyz", 1, 5, "abcx ", 4},  // the lengths bound each text
  };
  for (const Case& c : cases) {
    std::string out(static_cast<std::size_t>(c.width), '#');
    EXPECT_EQ(zav::concat_nonblank(out.data(), c.a, c.b, c.width, c.a_length, c.b_length), c.count) << c.expected;
    EXPECT_EQ(out, c.expected);
  }
}

// A CLASS record "dose" (its label given) with the level labels given,
// through build_class_level_names: the labels it composes.
std::vector<std::string> composed_labels(const std::vector<std::string>& levels, std::uint8_t numeric,
                                         const std::string& label = "Dose", std::int32_t lprefix = -1) {
  std::vector<std::string> out;
  step_test::run_as_step([&] {
    zav::HostAllocator* pool = host_pool_create(0, 1024, 0);
    zav::ClassVarInfo* rec = zav::alloc_class_var_infos(1, pool);
    std::memcpy(rec->name, field("dose", 32).data(), 32);
    std::memcpy(rec->label, field(label, 256).data(), 256);
    rec->lprefix = lprefix;
    rec->nfl = 4;
    rec->numeric = numeric;
    std::vector<zav::ClassLevelInfo> nodes(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
      zav::ClassLevelInfo& n = nodes[k];
      std::memcpy(n.class_text, field(levels[k], 32).data(), 32);
      std::memcpy(n.label, field(levels[k], 256).data(), 256);
      std::memcpy(n.name_part, n.class_text, 32);
      std::memcpy(n.label_part, n.label, 256);
      n.owner = rec;
      n.next = k + 1 < levels.size() ? &nodes[k + 1] : nullptr;
    }
    rec->levels = nodes.empty() ? nullptr : nodes.data();
    zav::build_class_level_names(rec, 1);
    for (const zav::ClassLevelInfo& n : nodes) {
      std::string label(n.label, 256);
      label.erase(label.find_last_not_of(' ') + 1);
      out.push_back(label);
    }
    host_pool_destroy(pool);
  });
  return out;
}

TEST(NamingText, NumericLevelLabelsAreLeftAlignedTogether) {
  struct Case {
    std::vector<std::string> levels;
    std::uint8_t numeric;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Right-aligned values: the fewest leading blanks (1) go from every label.
      {{"   5", "  10", " 100"}, 1, {"Dose   5", "Dose  10", "Dose 100"}},
      {{"   5", "  10", " 100"}, 0, {"Dose    5", "Dose   10", "Dose  100"}},
      // A label without leading blanks: nothing moves.
      {{"  5", "100"}, 1, {"Dose   5", "Dose 100"}},
      // An all-blank label does not hold the others back.
      {{"  7", "", " 12"}, 1, {"Dose  7", "Dose", "Dose 12"}},
      {{}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(composed_labels(c.levels, c.numeric), c.expected);
}

TEST(NamingText, LevelLabelsFitTheLabelField) {
  const std::string record(200, 'L');
  // 200 + 1 + 200 does not fit 256: the level label keeps 127 characters
  // and the record label 128.
  EXPECT_EQ(composed_labels({std::string(200, 'v')}, 0, record),
            std::vector<std::string>{std::string(128, 'L') + " " + std::string(127, 'v')});
  // A level label of 100 keeps all of it; the record label gets 155.
  EXPECT_EQ(composed_labels({std::string(100, 'v')}, 0, record),
            std::vector<std::string>{std::string(155, 'L') + " " + std::string(100, 'v')});
  // lprefix 0: no prefix and no separator; 2: two characters of the label.
  EXPECT_EQ(composed_labels({"low"}, 0, "Dose", 0), std::vector<std::string>{"low"});
  EXPECT_EQ(composed_labels({"low"}, 0, "Dose", 2), std::vector<std::string>{"Do low"});
}


// left_justify_name: the 32 characters of the source without their leading
// blanks, up to a NUL, blank-filled to 32; in place as well.
TEST(NamingText, LeftJustifyName) {
  struct Case {
    const char* what;
    std::string source;  // 32 characters (NULs included)
    std::string want;
  };
  const std::string v32(32, 'v');
  const Case cases[] = {
      {"leading blanks go", field("   abc", 32), field("abc", 32)},
      {"inner blanks stay", field("  a b", 32), field("a b", 32)},
      {"a NUL ends the text", std::string("ab\0xyz", 6) + std::string(26, 'z'), field("ab", 32)},
      {"blanks before a NUL", std::string("   \0abc", 7) + std::string(25, 'q'), field("", 32)},
      {"all blanks", field("", 32), field("", 32)},
      {"the whole width", v32, v32},
      {"a blank and 31 more", " " + std::string(31, 'w'), std::string(31, 'w') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.source.size(), 32u);
    char out[33];
    out[32] = '#';
    zav::left_justify_name(c.source.data(), out);
    EXPECT_EQ(std::string(out, 32), c.want);
    EXPECT_EQ(out[32], '#');  // 32 characters, no more
    std::string same = c.source;
    zav::left_justify_name(same.data(), same.data());
    EXPECT_EQ(same, c.want);
  }
}

}  // namespace
