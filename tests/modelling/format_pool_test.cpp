// The format pool: a value formatted by a worker's instance is byte for byte
// the text host_get_formatted_value gives for the same observation; the
// width rules; an index out of range; the statuses of a bad opening.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/session.h"
#include "host/host_services.h"
#include "modelling/levels/format_pool.h"
#include "common/step_run.h"

namespace {

const char* const kCsv = "x,d,name\n1.5,3,Ann\n-2,.,Bartholomew\n1234567,1,\n";
const char* const kMeta = "format d 6.2\nvalue-label d 1 \"One\"\nformat name $6.\n";

TEST(FormatPool, InstancesFormatAsTheDataServicesDo) {
  platform::data::library().add_text("FMT", kCsv, kMeta);
  std::vector<std::string> pooled, host;
  std::vector<std::int32_t> decimals;
  std::int32_t status = -1;
  const auto r = step_test::run_as_step([&] {
    zav::DatasetHandle* ds = platform::data::open_for_step("FMT");
    ASSERT_NE(ds, nullptr);
    const std::int32_t vars[] = {0, 1, 2};
    zav::FormatPool* pool = zav::open_format_pool(ds, vars, 3, 2, &status, -1);
    ASSERT_NE(pool, nullptr);
    decimals.assign(pool->format_decimals, pool->format_decimals + 3);
    host_rewind_by_group(ds, 66, nullptr);
    zav::DatasetRequest request{};
    request.dataset = ds;
    for (int obs = 0; obs < 3; ++obs) {
      host_read_next(&request);
      for (std::int32_t j = 0; j < 3; ++j) {
        zav::FormatInstance* inst = &pool->instances[j % 2];  // both instances serve
        zav::VariableInfo* info = nullptr;
        host_get_variable_info(ds, j, &info);
        if (info->type == zav::VARIABLE_NUMERIC) {
          host_get_numeric_value(ds, j, &inst->numeric_value);
        } else {
          inst->raw_length = info->length;
          host_get_character_value(ds, j, info->length, inst->raw_text);
        }
        ASSERT_EQ(zav::format_value_in_pool(inst, j), 0);
        pooled.emplace_back(inst->text, static_cast<std::size_t>(inst->text_length));
        std::string text(static_cast<std::size_t>(pool->widths[j]), '\0');
        host_get_formatted_value(ds, j, pool->widths[j], text.data());
        host.push_back(text);
      }
    }
    EXPECT_EQ(zav::format_value_in_pool(&pool->instances[0], 3), 2);
    zav::close_format_pool(&pool);
    EXPECT_EQ(pool, nullptr);
  });
  EXPECT_EQ(r.return_code, 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(pooled.size(), 9u);
  EXPECT_EQ(pooled, host);
  // The second parameter of each format (BEST12., 6.2, $6.), which the
  // engine formats with.
  EXPECT_EQ(decimals, (std::vector<std::int32_t>{0, 2, 0}));
  EXPECT_EQ(pooled[1], "  3.00");  // 6.2
  EXPECT_EQ(pooled[7], "One   ");  // its value label, left-aligned
  EXPECT_TRUE(r.leftovers.empty());
}

TEST(FormatPool, WidthRulesAndBadArguments) {
  platform::data::library().add_text("FMT", kCsv, kMeta);
  std::vector<std::int32_t> widths;
  std::int32_t bad = -1;
  step_test::run_as_step([&] {
    zav::DatasetHandle* ds = platform::data::open_for_step("FMT");
    const std::int32_t vars[] = {0, 1, 2};
    for (std::int32_t w : {0, -1, -2, 5}) {
      std::int32_t status = -1;
      zav::FormatPool* pool = zav::open_format_pool(ds, vars, 3, 1, &status, w);
      ASSERT_NE(pool, nullptr);
      widths.insert(widths.end(), pool->widths, pool->widths + 3);
      zav::close_format_pool(&pool);
    }
    EXPECT_EQ(zav::open_format_pool(ds, vars, 0, 1, &bad, 0), nullptr);
  });
  // 0: 16 each; -1: the format's width, else 12 (numeric) or the length;
  // -2: the format's width (BEST12. for x); 5: 5 each.
  EXPECT_EQ(widths, (std::vector<std::int32_t>{16, 16, 16, 12, 6, 6, 12, 6, 6, 5, 5, 5}));
  EXPECT_EQ(bad, zav::FORMAT_POOL_BAD_ARGUMENTS);
}

}  // namespace
