// BY groups (ascending, DESCENDING, NOTSORTED, out of order), the handle's
// two read paths as the module walks them, rewinding a group, and the
// observation reader's binding kinds with both transfers.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "data/by_groups.h"
#include "data/values.h"
#include "data/module_read.h"
#include "data/open_dataset.h"
#include "host_api.h"

extern "C" const char* mcn_main(zav::HostRoot* root, void* handle);

namespace platform::data {
namespace {

std::shared_ptr<const Dataset> make(std::string_view csv, std::string_view meta = {}) {
  auto r = parse_dataset("T", csv, "t.csv", meta, "t.meta");
  EXPECT_TRUE(r) << r.error().message();
  return r ? r.value() : nullptr;
}

std::vector<int64_t> starts(const Dataset& d, std::vector<ByKey> keys, bool notsorted) {
  std::vector<int64_t> s;
  const DataStatus split = split_by_groups(d, keys, notsorted, s);
  EXPECT_TRUE(split) << split.error().message();
  return s;
}

TEST(ByGroups, SplitsSortedDescendingAndNotsorted) {
  auto d = make("g,h,y\n.,a,1\n1,a,2\n1,a,3\n1,b ,4\n2,b,5\n");
  EXPECT_EQ(starts(*d, {{0, false}}, false), (std::vector<int64_t>{0, 1, 4, 5}));
  EXPECT_EQ(starts(*d, {{0, false}, {1, false}}, false), (std::vector<int64_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(by_line(*d, {{0, false}, {1, false}}, 3), "g=1 h=b");
  EXPECT_EQ(by_line(*d, {{0, false}}, 0), "g=.");

  auto desc = make("g,y\n3,1\n3,2\n1,3\n.,4\n.A,5\n._,6\n");
  // DESCENDING: numbers from high to low, then missing values from the
  // highest rank (.Z) down to ._, which sorts first of all
  std::vector<int64_t> s;
  const DataStatus split = split_by_groups(*desc, {{0, true}}, false, s);
  ASSERT_FALSE(split);  // "." before ".A" is out of order when descending
  EXPECT_EQ(split.error().line, 6);
  auto desc2 = make("g,y\n3,1\n3,2\n1,3\n.A,4\n.,5\n._,6\n");
  EXPECT_EQ(starts(*desc2, {{0, true}}, false), (std::vector<int64_t>{0, 2, 3, 4, 5, 6}));

  auto runs = make("g,y\nb,1\na,2\na,3\nb,4\n");
  EXPECT_EQ(starts(*runs, {{0, false}}, true), (std::vector<int64_t>{0, 1, 3, 4}));
}

TEST(ByGroups, OutOfOrderNamesLineAndBothGroups) {
  auto d = make("g,h,y\n1,a,1\n1,b,2\n2,a,3\n1,c,4\n");
  std::vector<int64_t> s;
  const DataStatus split = split_by_groups(*d, {{0, false}}, false, s);
  ASSERT_FALSE(split);
  const DataError& e = split.error();
  EXPECT_EQ(e.file, "t.csv");
  EXPECT_EQ(e.line, 5);
  EXPECT_NE(e.what.find("observation 4 (g=1) comes after observation 3 (g=2)"), std::string::npos) << e.what;
  EXPECT_NE(e.what.find("DESCENDING or NOTSORTED"), std::string::npos);
  EXPECT_TRUE(s.empty());
  // the second key is checked within the first
  const DataStatus split2 = split_by_groups(*make("g,h\n1,b\n1,a\n"), {{0, false}, {1, false}}, false, s);
  ASSERT_FALSE(split2);
  EXPECT_EQ(split2.error().line, 3);
  // character keys compare blank-padded: "a" and "a " are one group; "a" < "ab"
  EXPECT_EQ(starts(*make("c\n\"a\"\n\"a \"\nab\n"), {{0, false}}, false), (std::vector<int64_t>{0, 2, 3}));
}

// Reads every group through the module's loop and returns "y values per
// group", reading each group twice with a rewind in between.
std::vector<std::vector<double>> read_groups(ReadOptions options, std::vector<ByKey> keys, bool notsorted,
                                            bool* all_fast = nullptr) {
  auto data = make("g,y\n1,10\n1,11\n2,12\n3,13\n3,14\n3,15\n");
  OpenDataset ds(data, options);
  EXPECT_TRUE(ds.set_by(keys, notsorted));
  Reader* reader = ds.create_reader(1);
  double y = 0;
  EXPECT_TRUE(reader->bind({1, 0, &y, 8, zav::BIND_NUMERIC}));
  reader->complete();
  platform::bind_module(&mcn_main, nullptr);
  std::vector<std::vector<double>> groups;
  bool fast_all = true;
  while (ds.next_group()) {
    for (int pass = 0; pass < 2; ++pass) {
      zav::DatasetRequest request{};
      std::vector<double> got;
      bool fast = false;
      while (zav_test::module_read_one(ds.handle(), reader->record(), request, &fast)) {
        got.push_back(y);
        fast_all &= fast;
      }
      if (pass == 0) groups.push_back(got);
      else EXPECT_EQ(got, groups.back()) << "rewound group reads the same observations";
      EXPECT_TRUE(ds.rewind_group());
    }
  }
  if (all_fast) *all_fast = fast_all;
  return groups;
}

TEST(DatasetHandle, BothReadPathsAndRewind) {
  const std::vector<std::vector<double>> by_g = {{10, 11}, {12}, {13, 14, 15}};
  for (bool general : {false, true})
    for (bool check : {false, true})
      for (bool fast : {false, true}) {
        bool all_fast = false;
        ReadOptions o{general, check, fast};
        EXPECT_EQ(read_groups(o, {{0, false}}, false, &all_fast), by_g) << general << check << fast;
        EXPECT_EQ(all_fast, fast);
        EXPECT_EQ(read_groups(o, {}, false), (std::vector<std::vector<double>>{{10, 11, 12, 13, 14, 15}}));
      }
}

// The record of each direct read carries the observation's number and the
// line it starts on, whether the lines run on without a break (a plain
// file), jump (a quoted line end, an empty line) or are none (a data set
// made in memory), in the whole data set and from a BY group's start.
TEST(DatasetHandle, DirectReadsGiveEveryObservationItsLine) {
  struct Case {
    const char* name;
    std::shared_ptr<const Dataset> data;
    std::vector<int64_t> lines;
  };
  const LoadResult memory = DatasetBuilder("M").numeric("g", {1, 1, 2}).numeric("y", {1, 2, 3}).build();
  ASSERT_TRUE(memory);
  const Case cases[] = {
      {"plain file", make("g,y\n1,1\n1,2\n2,3\n"), {2, 3, 4}},
      {"broken lines", make("g,y\n1,\"a\nb\"\n\n1,2\n2,3\n"), {2, 5, 6}},
      {"in memory", memory.value(), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    OpenDataset ds(c.data, {});
    zav::DatasetRequest req{};
    req.dataset = ds.handle();
    req.kind = zav::REQUEST_READ_NEXT;
    std::vector<int64_t> numbers, lines;
    while (ds.handle()->functions->read_next(&req) == 0 && req.record != nullptr) {
      numbers.push_back(static_cast<ObservationRecord*>(req.record)->number);
      lines.push_back(static_cast<ObservationRecord*>(req.record)->line);
    }
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3})) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    // The second BY group starts at the third observation.
    ASSERT_TRUE(ds.set_by({{0, false}}, false)) << c.name;
    ASSERT_TRUE(ds.next_group());
    ASSERT_TRUE(ds.next_group());
    ASSERT_EQ(ds.handle()->functions->read_next(&req), 0);
    ASSERT_NE(req.record, nullptr);
    EXPECT_EQ(static_cast<ObservationRecord*>(req.record)->line, c.lines[2]) << c.name;
  }
}

TEST(DatasetHandle, DirectReadRecordsAndCounters) {
  auto data = make("y\n1\n2\n");
  OpenDataset ds(data, {});
  zav::DatasetHandle* h = ds.handle();
  EXPECT_EQ(OpenDataset::from(h), &ds);
  int bogus[40] = {};
  EXPECT_EQ(OpenDataset::from(reinterpret_cast<zav::DatasetHandle*>(bogus)), nullptr);
  ASSERT_TRUE(ds.next_group());
  zav::DatasetRequest req{};
  req.dataset = h;
  req.kind = zav::REQUEST_READ_NEXT;
  ASSERT_EQ(h->functions->read_next(&req), 0);
  auto* rec = static_cast<ObservationRecord*>(req.record);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->number, 1);
  EXPECT_EQ(rec->line, 2);
  EXPECT_EQ(ds.current(), 0);
  ASSERT_EQ(h->functions->read_next(&req), 0);
  ASSERT_EQ(h->functions->read_next(&req), 0);  // the end: status 0, null record everywhere
  EXPECT_EQ(req.record, nullptr);
  EXPECT_EQ(h->current_record, nullptr);
  EXPECT_EQ(h->general_record, nullptr);
  EXPECT_EQ(ds.current(), -1);
  EXPECT_NE(h->functions->write_next(&req), 0);  // read only
  EXPECT_FALSE(ds.next_group());
  // a data set without observations offers no group
  OpenDataset empty(make("y\n"), {});
  EXPECT_FALSE(empty.next_group());
}

TEST(DatasetHandle, VariableInfoAtTheRecordLayout) {
  auto data = make("grp,name,y\n1,ann,2\n", "label y \"Yield\"\nformat y 6.1\nvalue-label grp 1 \"One\"\n");
  OpenDataset ds(data, {});
  zav::VariableInfo* y = ds.info(2);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->type, zav::VARIABLE_NUMERIC);
  EXPECT_EQ(y->length, 8);
  EXPECT_EQ(std::string(y->name, static_cast<size_t>(y->name_length)), "y");
  EXPECT_EQ(std::string(y->label, static_cast<size_t>(y->label_length)), "Yield");
  EXPECT_EQ(y->formatted_width, 6);
  EXPECT_NE(y->format_handle, 0);
  zav::VariableInfo* name = ds.info(1);
  EXPECT_EQ(name->type, zav::VARIABLE_CHARACTER);
  EXPECT_EQ(name->length, 3);
  EXPECT_EQ(name->label_length, 0);
  EXPECT_EQ(name->formatted_width, 3);
  EXPECT_EQ(name->format_handle, 0);
  EXPECT_EQ(ds.info(0)->formatted_width, 3);  // "One"
  EXPECT_EQ(ds.info(3), nullptr);
  EXPECT_EQ(ds.info(-1), nullptr);
}

TEST(ObservationReader, EveryBindingKind) {
  auto data = make("c,x,g\nab,2.5,1\n,.C,2\n", "value-label g 1 \"low\"\nformat x 6.2\n");
  for (bool fast : {false, true}) {
    OpenDataset ds(data, {false, false, fast});
    Reader* r = ds.create_reader(6);
    double x = 0;
    char raw[6], fmt_x[7], fmt_g[4];
    char row[32];
    std::memset(row, 0, sizeof row);
    ASSERT_TRUE(r->bind({1, 0, &x, 8, zav::BIND_NUMERIC}));
    ASSERT_TRUE(r->bind({0, 0, raw, 5, zav::BIND_CHARACTERS}));
    ASSERT_TRUE(r->bind({1, 0, fmt_x, 6, zav::BIND_FORMATTED}));
    ASSERT_TRUE(r->bind({2, 0, fmt_g, 3, zav::BIND_FORMATTED}));
    raw[5] = fmt_x[6] = fmt_g[3] = '#';
    r->complete();
    EXPECT_EQ((r->record()->flags & zav::READER_FAST_TRANSFER) != 0, fast);
    ASSERT_TRUE(ds.next_group());
    ASSERT_TRUE(ds.read_next());
    r->transfer(nullptr);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(std::string(raw, 6), "ab   #");  // blank-padded to the bound length, nothing past it
    EXPECT_EQ(std::string(fmt_x, 7), "  2.50#");
    EXPECT_EQ(std::string(fmt_g, 4), "low#");
    ASSERT_TRUE(ds.read_next());
    r->transfer(nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(x), 0xFFFFBC0000000000ull);  // .C
    EXPECT_EQ(std::string(raw, 5), "     ");
    EXPECT_EQ(std::string(fmt_x, 6), "     C");
    EXPECT_EQ(std::string(fmt_g, 3), "  2");
  }
  // packed bindings go into the row given to the transfer; they rule out
  // the fast transfer, which has no row
  OpenDataset ds(data, {});
  Reader* r = ds.create_reader(3);
  ASSERT_TRUE(r->bind({1, 8, nullptr, 8, zav::BIND_PACKED}));
  ASSERT_TRUE(r->bind({0, 16, nullptr, 4, zav::BIND_PACKED}));
  ASSERT_TRUE(r->bind({2, 0, nullptr, 8, zav::BIND_PACKED}));
  r->complete();
  EXPECT_EQ(r->record()->flags & zav::READER_FAST_TRANSFER, 0);
  EXPECT_EQ(r->record()->source_record, nullptr);
  ASSERT_TRUE(ds.read_next());
  unsigned char row[24];
  std::memset(row, 0xEE, sizeof row);
  r->transfer(row);
  double x, g;
  std::memcpy(&x, row + 8, 8);
  std::memcpy(&g, row, 8);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row + 16), 4), "ab  ");
  EXPECT_EQ(row[20], 0xEE);
}

// The reader keeps the formatted texts of the last few values: every
// observation must still get its own value's text, whether the value came
// just before, a few observations before or never, and whatever the
// binding's width; new contents of the handle bring their own formats.
TEST(ObservationReader, FormattedValuesFollowEveryObservation) {
  const std::string csv =
      "x,c\n1,a\n2,b\n3,a\n4,c\n5,d\n1,e\n2,a\n.,b\n1,a\n-0,a\n0,c\n.A,b\n5,a\n2.125,b\n";
  auto data = make(csv, "format x 6.2\nvalue-label c a \"first\"\n");
  OpenDataset ds(data, {});
  Reader* r = ds.create_reader(3);
  char wide[7], narrow[4], label[6];
  ASSERT_TRUE(r->bind({0, 0, wide, 6, zav::BIND_FORMATTED}));
  ASSERT_TRUE(r->bind({0, 0, narrow, 3, zav::BIND_FORMATTED}));
  ASSERT_TRUE(r->bind({1, 0, label, 5, zav::BIND_FORMATTED}));
  r->complete();
  auto expect_each_observation = [&](const Dataset& d) {
    for (int64_t obs = 0; obs < d.observation_count(); ++obs) {
      ASSERT_TRUE(ds.read_next());
      r->transfer(nullptr);
      EXPECT_EQ(std::string(wide, 6), d.formatted(0, obs, 6)) << "observation " << obs + 1;
      EXPECT_EQ(std::string(narrow, 3), d.formatted(0, obs, 3)) << "observation " << obs + 1;
      EXPECT_EQ(std::string(label, 5), d.formatted(1, obs, 5)) << "observation " << obs + 1;
    }
    EXPECT_FALSE(ds.read_next());
  };
  expect_each_observation(*data);
  // a few texts by hand: 6.2 right-aligned, a missing code, a value label
  ds.rewind_group();
  ASSERT_TRUE(ds.read_next());
  r->transfer(nullptr);
  EXPECT_EQ(std::string(wide, 6), "  1.00");
  EXPECT_EQ(std::string(label, 5), "first");

  auto other = make(csv, "format x 6.1\n");
  ds.replace_data(other);
  expect_each_observation(*other);
  ds.rewind_group();
  ASSERT_TRUE(ds.read_next());
  r->transfer(nullptr);
  EXPECT_EQ(std::string(wide, 6), "   1.0");
  EXPECT_EQ(std::string(label, 5), "a    ");
}

TEST(ObservationReader, RefusesBindingsThatDoNotFit) {
  auto data = make("c,x\nab,1\n");
  OpenDataset ds(data, {});
  Reader* r = ds.create_reader(1);
  double d;
  char buf[8];
  struct Case { Binding b; const char* says; };
  const Case cases[] = {
      {{0, 0, &d, 8, zav::BIND_NUMERIC}, "c is character"},
      {{1, 0, buf, 8, zav::BIND_CHARACTERS}, "x is numeric"},
      {{1, 0, nullptr, 4, zav::BIND_PACKED}, "packs into 8 bytes"},
      {{2, 0, &d, 8, zav::BIND_NUMERIC}, "variable number 2 does not exist"},
      {{0, 0, buf, 8, 3}, "unknown binding kind 3"},
      {{0, 0, buf, 0, zav::BIND_CHARACTERS}, "length 0"},
  };
  for (const Case& c : cases) {
    const Status bound = r->bind(c.b);
    ASSERT_FALSE(bound) << c.says;
    EXPECT_NE(bound.error().why.find(c.says), std::string::npos) << bound.error().why;
  }
  EXPECT_TRUE(r->bindings().empty());
  EXPECT_EQ(ds.reader_count(), 1u);
  ds.free_reader(r);
  EXPECT_EQ(ds.reader_count(), 0u);
}

}  // namespace
}  // namespace platform::data
