// The output toolkit of the module (define_column and its kinds, generic
// data objects, facts with their parent walk, value arrays) against a small
// recording host class, so that every item the helpers send is seen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host/output_columns.h"
#include "host_api.h"
#include "tables/table_fixture.h"

namespace table_test {
namespace {

using namespace zav;

// A host class that records every message it gets (id and a copy of the
// items) and answers with `answer`; MSG_GET_FACT finds only "^P_S_T^",
// whose value is `parent`.
struct Recorded {
  int32_t id;
  std::vector<ObjectItem> items;
};

// header has to stay the first member, because record_message casts the HostObject pointer it
// receives back to a Probe. The log is borrowed from the test and has to outlive the step.
struct Probe {
  HostObject header;
  std::vector<Recorded>* log;
  HostObject* parent;
  int32_t answer;
};

// One handler serves each message of the class: data carries the message id that probe_class
// registered with it, as an integer cast to a pointer. The copy of the items is shallow, so a test
// may read a logged string only while the caller's buffer still exists.
int32_t record_message(HostObject* object, void* data, int64_t count, ObjectItem* items) {
  Probe* probe = reinterpret_cast<Probe*>(object);
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
  probe->log->push_back({id, std::vector<ObjectItem>(items, items + count)});
  if (id == MSG_GET_FACT) {
    const bool parent_fact = items[0].type == ITEM_STRING &&
                             std::string(static_cast<const char*>(items[0].address), 7) == "^P_S_T^";
    // The parent is written after the items were logged, so the log shows what the caller sent and
    // not this reply. With a null parent the lookup ends as not found, like that of other names.
    if (parent_fact && probe->parent) {
      items[1].value.ptr = probe->parent;
      return 0;
    }
    return STATUS_NOT_FOUND | 0x00400000;  // differs from the named status in bit 22 only
  }
  // The probe hands itself out as the created object, so messages to the new object land in the
  // same log, in order.
  if (id == MSG_CREATE_OBJECT) items[2].value.ptr = object;
  return probe->answer;
}

// The class is built on the first call and shared by later probes; what differs between tests
// lives in Probe, not here.
ObjectClass* probe_class() {
  static ObjectClass* c = [] {
    ObjectClass* k = platform::define_class("test.probe");
    for (int32_t id : {MSG_ADD_COLUMN, MSG_ADD_FACT, MSG_GET_FACT, MSG_CREATE_OBJECT, MSG_SET_COLUMN_FORMAT,
                       MSG_END_COLUMNS, MSG_ADD_VALUE_ARRAY})
      platform::add_method(k, id, &record_message, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    return k;
  }();
  return c;
}

// Reads both ways an item can carry text: an ITEM_STRING by address and count, without relying on
// a terminator, and other items through a text handle.
std::string text(const ObjectItem& item) {
  if (item.type == ITEM_STRING) return std::string(static_cast<const char*>(item.address), static_cast<size_t>(item.value.small.count));
  return platform::text_or_empty(item.value.text);
}

// Runs f inside a step with a probe; returns the step's log.
std::vector<platform::LogEntry> with_probe(int32_t answer, const std::function<void(Probe&)>& f,
                                           std::vector<Recorded>* log) {
  TableFixture fixture(false);
  // parent starts as null; a test that wants a parent sets it inside f, before the lookup. The log
  // is not cleared here, so a test that reuses one has to clear it between calls.
  Probe probe{{probe_class()}, log, nullptr, answer};
  auto result = fixture.run([&](BorvaState*) { f(probe); });
  return result.log;
}

TEST(OutputColumns, DefineColumnFormsByKind) {
  struct KindCase {
    const char* kind;
    // The expected tags in the order sent, since the loop below compares them position by
    // position.
    std::vector<int16_t> tags;
    int32_t length;  // TAG_LENGTH, 0 when absent
    int32_t type;
  };
  const KindCase cases[] = {
      {"s", {TAG_FORMAT_WIDTH, TAG_FORMAT_DECIMALS, TAG_NAME, TAG_LABEL, TAG_DATA, TAG_COLUMN_TYPE}, 0, 5},
      {"p", {TAG_FORMAT_NAME, TAG_NAME, TAG_LABEL, TAG_DATA, TAG_LENGTH, TAG_COLUMN_TYPE}, -32, 5},
      {"l", {TAG_NAME, TAG_LABEL, TAG_DATA, TAG_LENGTH, TAG_COLUMN_TYPE}, -256, 6},
      {"c", {TAG_NAME, TAG_LABEL, TAG_DATA, TAG_LENGTH, TAG_COLUMN_TYPE}, -32, 6},
      {"t", {TAG_NAME, TAG_LABEL, TAG_DATA, TAG_LENGTH, TAG_COLUMN_TYPE}, -32, 6},
      {"i", {TAG_FORMAT_WIDTH, TAG_FORMAT_DECIMALS, TAG_NAME, TAG_LABEL, TAG_DATA, TAG_COLUMN_TYPE}, 0, 3},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<Recorded> log;
    double cell = 0;
    // Starts at -1 so that a call that never ran can't pass for the success code 0.
    int32_t result = -1;
    with_probe(0, [&](Probe& p) {
      result = define_column(&p.header, platform::make_text("Label"), "Name", c.kind, &cell);
    }, &log);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(log.size(), 1u);
    const auto& items = log[0].items;
    // Has to stop the test on a mismatch, because the loop indexes c.tags by the position in
    // items.
    ASSERT_EQ(items.size(), c.tags.size());
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].tag, c.tags[k]) << k;
      switch (items[k].tag) {
        case TAG_LENGTH: EXPECT_EQ(items[k].value.i32, c.length); break;
        case TAG_COLUMN_TYPE: EXPECT_EQ(items[k].value.i32, c.type); break;
        // The column is bound to the address of the cell, not to its value at definition time.
        case TAG_DATA: EXPECT_EQ(items[k].value.ptr, &cell); break;
        case TAG_NAME: EXPECT_EQ(text(items[k]), "Name"); break;
        case TAG_FORMAT_NAME: EXPECT_EQ(text(items[k]), "PVALUE"); break;
        default: break;
      }
    }
    // Kind "s" sends its width and decimals as the first two items, here 5 and 2.
    if (c.kind[0] == 's') {
      EXPECT_EQ(items[0].value.i32, 5);
      EXPECT_EQ(items[1].value.i32, 2);
    }
  }
  // A refusal is logged once and reported as 1; an unknown kind sends a
  // column type no host accepts.
  std::vector<Recorded> log;
  double cell = 0;
  int32_t refused = 0;
  // The probe answers -5 to the column message; define_column turns that into 1 instead of passing
  // the negative status on.
  auto step_log = with_probe(-5, [&](Probe& p) {
    refused = define_column(&p.header, 0, "Name", "s", &cell);
  }, &log);
  EXPECT_EQ(refused, 1);
  ASSERT_EQ(step_log.size(), 1u);
  EXPECT_EQ(step_log[0].severity, platform::Severity::Error);
  // Left unset on purpose of the check: decode_column_kind has to write format, type and width
  // even for a kind it does not know.
  const char* format;
  int32_t decimals, type, width;
  decode_column_kind("x", &format, &decimals, &type, &width);
  EXPECT_EQ(format, nullptr);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(width, 0);
}

TEST(OutputColumns, FactsByLetter) {
  std::vector<Recorded> log;
  // Longer than the 256 characters a string fact keeps: of the 300 sent, 256 arrive, and the width
  // item says 256 too.
  std::string long_text(300, 'q');
  const double number = 2.5;
  const int32_t integer = 7;
  int32_t s_result = -1, x_result = -1, d_result = -1, n_result = -1;
  auto step_log = with_probe(0, [&](Probe& p) {
    s_result = qrxaddfact(&p.header, platform::make_text("L"), long_text.c_str(), "s");
    d_result = qrxaddfact(&p.header, platform::make_text("L"), &integer, "d");
    n_result = qrxaddfact(&p.header, platform::make_text("L"), &number, "n");
    x_result = qrxaddfact(&p.header, platform::make_text("L"), &number, "x");
  }, &log);
  EXPECT_EQ(s_result, 0);
  EXPECT_EQ(d_result, 0);
  EXPECT_EQ(n_result, 0);
  EXPECT_EQ(x_result, 1);
  ASSERT_EQ(log.size(), 3u);  // nothing sent for "x"
  EXPECT_EQ(text(log[0].items[1]).size(), 256u);
  EXPECT_EQ(log[0].items[2].tag, TAG_FORMAT_WIDTH);
  EXPECT_EQ(log[0].items[2].value.i32, 256);
  // An integer fact is just the label and the value; the "s" and "n" facts carry a third item for
  // the format.
  EXPECT_EQ(log[1].items.size(), 2u);
  EXPECT_EQ(log[1].items[1].type, ITEM_LONG);
  EXPECT_EQ(log[1].items[1].value.i32, 7);
  EXPECT_EQ(text(log[2].items[2]), "BEST8.");
  // The three accepted facts log nothing, so this single entry belongs to "x".
  ASSERT_EQ(step_log.size(), 1u);
  EXPECT_NE(step_log[0].text.find("qrxaddfact: unknown format x"), std::string::npos);
}

TEST(OutputColumns, FactLookupFollowsParentsAndStopsOnACycle) {
  std::vector<Recorded> log;
  ObjectItem result{};
  with_probe(0, [&](Probe& p) {
    // Without following parents: one message, a zero item.
    get_fact_with_parent(&result, &p.header, platform::make_text("Missing"), 0);
  }, &log);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(result.type, 0);

  // The probe is its own parent: a cycle, which the walk gives up on.
  log.clear();
  with_probe(0, [&](Probe& p) {
    p.parent = &p.header;
    get_fact_with_parent(&result, &p.header, platform::make_text("Missing"), 1);
  }, &log);
  // Both the lookups of the name and those of the parent fact are logged. The total fits one of
  // each per step up to the limit, plus a last lookup of the name: a limit of 3 would give 7
  // messages.
  EXPECT_EQ(log.size(), static_cast<size_t>(2 * FACT_PARENT_LIMIT + 1));
  EXPECT_EQ(result.type, 0);
}

TEST(OutputColumns, GenericTableSetsThePValueFormat) {
  std::vector<Recorded> log;
  double cells[3] = {0, 0, 0};
  const TextHandle labels[3] = {0, 0, 0};
  const char* names[3] = {"A", "P", "C"};
  void* cell_addresses[3] = {&cells[0], &cells[1], &cells[2]};
  HostObject* made = nullptr;
  with_probe(0, [&](Probe& p) {
    // "spn" holds one kind letter per column, matched by position with the names and cell
    // addresses: A is "s", P is "p", C is "n".
    GenericTableDescription d{0, "T", labels, names, "spn", cell_addresses, 3};
    made = create_generic_table(&d, &p.header);
  }, &log);
  EXPECT_NE(made, nullptr);
  std::vector<int32_t> ids;
  for (const auto& r : log) ids.push_back(r.id);
  // The format message has to follow its own column at once, before C is added, and the end of
  // columns comes last.
  EXPECT_EQ(ids, (std::vector<int32_t>{MSG_CREATE_OBJECT, MSG_ADD_COLUMN, MSG_ADD_COLUMN, MSG_SET_COLUMN_FORMAT,
                                       MSG_ADD_COLUMN, MSG_END_COLUMNS}));
  // Columns are numbered from 1 in this message, so 2 means P, the second column.
  EXPECT_EQ(log[3].items[0].value.i32, 2);
  EXPECT_EQ(text(log[3].items[1]), "PVALUE");
  // Column A is of kind "s", for which define_column alone sends six items; a generic table sends
  // one more.
  EXPECT_EQ(log[1].items.size(), 7u);
}

}  // namespace
}  // namespace table_test
