// The developer listings of the naming records: every field of a CLASS
// record and its level nodes, one line each, and an effect record's line of
// the variables and levels a column is made of.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "modelling/design/naming_records.h"
#include "common/step_run.h"

namespace {

void field(char* f, std::size_t width, const char* text) {
  std::memset(f, ' ', width);
  std::memcpy(f, text, std::strlen(text));
}

std::vector<std::string> lines(const platform::StepResult& r) {
  std::vector<std::string> out;
  for (const auto& e : r.log)
    if (e.catalog == 0) out.push_back(e.text);  // the listing's free text, not the step's own notes
  return out;
}

const std::string kRule(51, '-');

// How the host's printf shows a null pointer (its C library's %p).
std::string null_pointer_text() {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(nullptr));
  return buffer;
}
const std::string kName = "dose" + std::string(28, ' ');

TEST(NamingDumps, ClassRecordWithItsLevels) {
  const auto r = step_test::run_as_step([] {
    zav::HostAllocator* pool = host_pool_create(0, 1024, 0);
    zav::ClassVarInfo* rec = zav::alloc_class_var_infos(1, pool);
    ASSERT_NE(rec, nullptr);
    field(rec->name, 32, "dose");
    field(rec->label, 256, "Dose level");
    rec->nfl = 4;
    rec->order = 'F';
    zav::ClassLevelInfo level{};
    field(level.class_text, 32, "0.5");
    field(level.label, 256, "half");
    level.freq = 3;
    rec->levels = &level;
    zav::dump_class_vars(rec, 1);
    host_pool_destroy(pool);
  });
  const std::vector<std::string> expected = {
      kRule,
      "name     = " + kName + ".",
      "reflev   = .",  // no reference level text
      "label    = Dose level.",
      "nfl      = 4.",
      "nflen    = 0.",
      "cprefix  = -1.",
      "lprefix  = -1.",
      "sepnv    = .",
      "order    = F.",
      "varnum   = 0.",
      "nclasses = 0.",
      "classnum = 0.",
      "index    = 0.",
      "numeric  = 0.",
      "reflevfound= 0.",
      "firstinfun= 0.",
      "orthcoding= 0.",
      kRule,
      "  class    = 0.5" + std::string(29, ' ') + ".",
      "  label    = half.",
      "  freq     = 3.",
      "   addflag = 0.",
      "  next     = " + null_pointer_text() + ".",  // the last node
      kRule,
  };
  const auto got = lines(r);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

TEST(NamingDumps, EffectRecordNamesItsVariablesAndLevels) {
  const auto r = step_test::run_as_step([] {
    zav::ClassVarInfo owner{};
    field(owner.name, 32, "dose");
    zav::ClassLevelInfo level{};
    field(level.class_text, 32, "0.5");
    level.owner = &owner;
    zav::ClassLevelInfo* levels[] = {&level};
    zav::EffectInfo e{};
    field(e.name, 32, "dose");
    e.levels = levels;
    e.nways = 1;
    e.function_number = 2;
    e.effect_number = 1;
    zav::dump_effects(&e, 1);
  });
  const auto got = lines(r);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "CLASS: " + kName + " (    2,    1,    1) -> " + kName + " -> 0.5" + std::string(29, ' '));
  EXPECT_EQ(got[1], "sepint   = .");
}

}  // namespace
