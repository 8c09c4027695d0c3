// Single-column helpers on models completed by zlev: the level texts or raw
// values a column stands for, the label length of its level parts (checked
// against the label the column really gets), and the level maps of
// constructed effects (small cases worked by hand).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modelling/design/column_helpers.h"
#include "modelling/design/design_columns.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"

namespace {

using zav_test::FitRequest;

const zav::EffectSpec* effect_named(const zav::ModelSpec* spec, const char* name) {
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    if (spec->effects[e].name && std::strcmp(spec->effects[e].name, name) == 0) return &spec->effects[e];
  return nullptr;
}

const char* const kData = "y,n,c\n1,10,p\n2,2,qq\n3,10,p\n4,30,qq\n5,2,r\n6,30,r\n";

struct ColumnSeen {
  std::vector<double> numbers;        // numbers[n] of each column of n*c
  std::vector<std::string> texts;     // texts[c] of each column
  std::vector<std::int32_t> lengths;  // compute_column_label_length
  std::vector<std::int32_t> written;  // bytes append_column_level_labels writes
};

ColumnSeen columns_of(std::int32_t param_n, std::int32_t param_c) {
  ColumnSeen seen;
  FitRequest r;
  r.csv = kData;
  r.model = "y = n*c";
  r.classes = {"n", "c"};
  r.class_options["N"].param = param_n;
  r.class_options["C"].param = param_c;
  r.after = [&](zav::ModelState* m) {
    const zav::ModelSpec* spec = m->spec;
    const zav::EffectSpec* e = effect_named(spec, "n*c");
    ASSERT_NE(e, nullptr);
    for (std::int32_t j = 0; j < e->column_count; ++j) {
      const std::int32_t* row = zav::column_table_row(e, j);
      char n_text[40] = {}, c_text[40] = {};
      char* texts[2] = {n_text, c_text};
      double numbers[2] = {-1, -1};
      zav::get_column_level_texts(spec, e, row, texts, numbers);
      seen.numbers.push_back(numbers[0]);
      seen.texts.push_back(std::string(n_text) + "|" + c_text);
      seen.lengths.push_back(zav::compute_column_label_length(spec, e, row));
      char out[256];
      seen.written.push_back(zav::append_column_level_labels(spec, e, out, row));
    }
  };
  const auto res = zav_test::run_zlev(r);
  EXPECT_EQ(res.status, 0);
  return seen;
}

TEST(ColumnHelpers, LevelTextsAndRawValuesOfAColumn) {
  // Less than full rank: one column per observed combination, the first
  // member slowest: (2,qq) (2,r) (10,p) (30,qq) (30,r).
  const ColumnSeen glm = columns_of(zav::PARAM_GLM, zav::PARAM_GLM);
  EXPECT_EQ(glm.numbers, (std::vector<double>{2, 2, 10, 30, 30}));
  // Raw texts as the data set holds them: the variable's width of 2.
  EXPECT_EQ(glm.texts, (std::vector<std::string>{"|qq", "|r ", "|p ", "|qq", "|r "}));
  // Numbered parameterizations give the level part's text instead.
  const ColumnSeen poly = columns_of(zav::PARAM_POLYNOMIAL, zav::PARAM_ORTH_EFFECT);
  ASSERT_FALSE(poly.texts.empty());
  for (const std::string& t : poly.texts) {
    EXPECT_EQ(t.rfind("POLY", 0), 0u) << t;
    EXPECT_NE(t.find("|OEFF"), std::string::npos) << t;
  }
  for (double x : poly.numbers) EXPECT_EQ(x, -1);  // untouched
}

TEST(ColumnHelpers, LabelLengthIsWhatTheLevelPartsTake) {
  // The length counts each part with its separator: the bytes the label
  // builder writes for the same column.
  for (auto [pn, pc] : {std::pair{zav::PARAM_GLM, zav::PARAM_GLM}, std::pair{zav::PARAM_POLYNOMIAL, zav::PARAM_GLM},
                        std::pair{zav::PARAM_ORTH_POLYNOMIAL, zav::PARAM_ORTH_SIGNED_CUMULATIVE}}) {
    const ColumnSeen s = columns_of(pn, pc);
    ASSERT_FALSE(s.lengths.empty());
    EXPECT_EQ(s.lengths, s.written);
  }
  // By hand, GLM: " 2" + " qq" is 5 bytes for the first column.
  EXPECT_EQ(columns_of(zav::PARAM_GLM, zav::PARAM_GLM).lengths[0], 5);
}

}  // namespace
