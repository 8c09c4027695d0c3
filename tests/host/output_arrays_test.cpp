// The value-array senders, the fact entry and the host flag test of the
// module's host toolkit, against a recording host class and a stand-in flag
// record service: every item they send, in order, the handles they fill,
// and what a refusal does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host/output_columns.h"
#include "host_api.h"

namespace {

using namespace zav;

// What a recording object got: the message and a copy of its items.
struct Received {
  int32_t id;
  std::vector<ObjectItem> items;
};

struct Recorder {
  HostObject header;
  std::vector<Received>* received;
  int32_t answer;  // the status every message gets
};

int32_t record(HostObject* object, void* data, int64_t count, ObjectItem* items) {
  Recorder* r = reinterpret_cast<Recorder*>(object);
  r->received->push_back({static_cast<int32_t>(reinterpret_cast<intptr_t>(data)),
                          std::vector<ObjectItem>(items, items + count)});
  return r->answer;
}

ObjectClass* recorder_class() {
  static ObjectClass* c = [] {
    ObjectClass* k = platform::define_class("test.array_recorder");
    for (int32_t id : {MSG_ADD_VALUE_ARRAY, MSG_ADD_FACT})
      platform::add_method(k, id, &record, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    return k;
  }();
  return c;
}

// Runs body with a recorder answering `answer`, inside a step; the step's log.
std::vector<platform::LogEntry> with_recorder(int32_t answer, std::vector<Received>* received,
                                              const std::function<void(Recorder&)>& body) {
  Recorder recorder{{recorder_class()}, received, answer};
  const platform::StepResult result = step_test::run_as_step([&] {
    body(recorder);
    host_end_step(0, 0);
  });
  return result.log;
}

std::string text_of(TextHandle handle) { return platform::text_or_empty(handle); }

std::vector<int16_t> tags(const Received& r) {
  std::vector<int16_t> out;
  for (const ObjectItem& item : r.items) out.push_back(item.tag);
  return out;
}

// The 17 items of a square array, by tag; dim2 and dim1 name the dimensions.
std::vector<int16_t> square_tags(int16_t dim2, int16_t dim1) {
  return {TAG_TEMPLATE,      TAG_NAME,        TAG_LABEL,       TAG_ARRAY_VALUES, TAG_ARRAY_DIM1, TAG_ARRAY_DIM2,
          TAG_ARRAY_CODE,    TAG_ARRAY_OPTION, dim2,           dim1,             TAG_UPDATE_MODE, TAG_ARRAY_LABEL,
          TAG_ARRAY_FLAG,    TAG_ARRAY_FLAG_B, TAG_ARRAY_BYTE_A, TAG_ARRAY_BYTE_B, TAG_ARRAY_TEXT};
}

// The items a square array shares whatever names its dimensions.
void expect_square(const Received& r, const double* values, int32_t count, int32_t option, TextHandle templ,
                   TextHandle name, TextHandle label, TextHandle text) {
  ASSERT_EQ(r.items.size(), 17u);
  EXPECT_EQ(r.items[0].value.text, templ);
  EXPECT_EQ(r.items[1].value.text, name);
  EXPECT_EQ(r.items[2].value.text, label);
  EXPECT_EQ(r.items[3].value.ptr, values);
  EXPECT_EQ(r.items[4].value.i32, count);
  EXPECT_EQ(r.items[5].value.i32, count);
  EXPECT_EQ(r.items[6].type, ITEM_STRING);
  EXPECT_EQ(std::string(static_cast<const char*>(r.items[6].address), static_cast<size_t>(r.items[6].value.small.count)),
            "sc");
  EXPECT_EQ(r.items[7].value.i32, option);
  EXPECT_EQ(r.items[10].value.i32, 2);
  EXPECT_EQ(r.items[11].value.text, label);
  EXPECT_EQ(r.items[12].value.i32, 1);
  EXPECT_EQ(r.items[13].value.i32, 1);
  EXPECT_EQ(r.items[14].value.ch, 0);
  EXPECT_EQ(r.items[15].value.ch, 0);
  EXPECT_EQ(r.items[16].value.text, text);
}

TEST(OutputArrays, SquareArrayNamedByItsNames) {
  std::vector<Received> received;
  double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const char* const names[3] = {"a", "bb", "ccc"};
  TextHandle handles[3] = {0, 0, 0};
  TextHandle templ = 0, name = 0, label = 0, text = 0;
  int32_t result = -1;
  const auto log = with_recorder(0, &received, [&](Recorder& r) {
    templ = platform::make_text("T.Array");
    name = platform::make_text("Corr");
    label = platform::make_text("Correlations");
    text = platform::make_text("note");
    result = send_array_with_names(&r.header, templ, handles, values, 3, names, 42, 0, name, label, text);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(text_of(handles[k]), names[k]) << k;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, MSG_ADD_VALUE_ARRAY);
  EXPECT_EQ(tags(received[0]), square_tags(TAG_DIM2_NAMES, TAG_DIM1_NAMES));
  expect_square(received[0], values, 3, 42, templ, name, label, text);
  // Both dimensions are named by the handles just filled.
  EXPECT_EQ(received[0].items[8].value.ptr, handles);
  EXPECT_EQ(received[0].items[9].value.ptr, handles);
  EXPECT_EQ(received[0].items[8].type, ITEM_HANDLE_POINTER);
}

TEST(OutputArrays, SquareArrayNamedByAVariable) {
  std::vector<Received> received;
  double values[4] = {1, 0.5, 0.5, 1};
  VariableInfo variable{};
  int32_t result = -1;
  with_recorder(0, &received, [&](Recorder& r) {
    result = send_array_with_variables(&r.header, 0, values, 2, &variable, 7, 0, 0, 0, 0);
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(tags(received[0]), square_tags(TAG_DIM2_VARIABLES, TAG_DIM1_VARIABLES));
  expect_square(received[0], values, 2, 7, 0, 0, 0, 0);
  for (size_t k : {8u, 9u}) {
    EXPECT_EQ(received[0].items[k].type, ITEM_VARIABLE);
    EXPECT_EQ(received[0].items[k].value.ptr, &variable);
  }
}

TEST(OutputArrays, OneRowNamedByItsNames) {
  std::vector<Received> received;
  double values[2] = {3.5, 4.5};
  const char* const names[2] = {"left", "right"};
  TextHandle handles[2] = {0, 0};
  TextHandle label = 0;
  int32_t result = -1;
  with_recorder(0, &received, [&](Recorder& r) {
    label = platform::make_text("Row");
    result = send_array_row(&r.header, 0, handles, values, 2, names, 3, 0, 0, label);
    EXPECT_EQ(text_of(handles[0]), "left");
    EXPECT_EQ(text_of(handles[1]), "right");
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(received.size(), 1u);
  const Received& r = received[0];
  // The flag tag comes twice: 0 before the label, 1 after it.
  EXPECT_EQ(tags(r), (std::vector<int16_t>{TAG_TEMPLATE, TAG_NAME, TAG_LABEL, TAG_ARRAY_VALUES, TAG_ARRAY_DIM1,
                                           TAG_ARRAY_DIM2, TAG_ARRAY_OPTION, TAG_DIM1_NAMES, TAG_ARRAY_FLAG,
                                           TAG_ARRAY_LABEL, TAG_ARRAY_FLAG, TAG_ARRAY_FLAG_B}));
  EXPECT_EQ(r.items[3].value.ptr, values);
  EXPECT_EQ(r.items[4].value.i32, 1);
  EXPECT_EQ(r.items[5].value.i32, 2);
  EXPECT_EQ(r.items[6].value.i32, 3);
  EXPECT_EQ(r.items[7].value.ptr, handles);
  EXPECT_EQ(r.items[8].value.i32, 0);
  EXPECT_EQ(r.items[9].value.text, label);
  EXPECT_EQ(r.items[10].value.i32, 1);
  EXPECT_EQ(r.items[11].value.i32, 1);
}

// Each sender reports a refusal as 1 after logging its status once.
TEST(OutputArrays, ARefusalIsLoggedOnceAndReported) {
  double values[1] = {1};
  const char* const names[1] = {"a"};
  TextHandle handles[1] = {0};
  VariableInfo variable{};
  const std::function<int32_t(Recorder&)> senders[] = {
      [&](Recorder& r) { return send_array_with_names(&r.header, 0, handles, values, 1, names, 0, 0, 0, 0, 0); },
      [&](Recorder& r) { return send_array_with_variables(&r.header, 0, values, 1, &variable, 0, 0, 0, 0, 0); },
      [&](Recorder& r) { return send_array_row(&r.header, 0, handles, values, 1, names, 0, 0, 0, 0); },
  };
  for (size_t k = 0; k < std::size(senders); ++k) {
    std::vector<Received> received;
    int32_t result = -1;
    const auto log = with_recorder(-5, &received, [&](Recorder& r) { result = senders[k](r); });
    EXPECT_EQ(result, 1) << k;
    EXPECT_EQ(received.size(), 1u) << k;  // not retried
    ASSERT_EQ(log.size(), 1u) << k;
    EXPECT_EQ(log[0].severity, platform::Severity::Error) << k;
  }
}

// The fact entry sends the name and the value item, copied or as a list of
// one, and hands back the status as it came, logging nothing.
TEST(OutputArrays, FactEntryCopiesOrListsTheValue) {
  ObjectItem value = item_int(TAG_FORMAT_WIDTH, 12);
  for (int32_t copy : {0, 1}) {
    std::vector<Received> received;
    int32_t status = 0;
    TextHandle name = 0;
    const auto log = with_recorder(-7, &received, [&](Recorder& r) {
      name = platform::make_text("Fact");
      status = add_fact_entry(&r.header, name, &value, copy);
    });
    EXPECT_EQ(status, -7) << copy;
    EXPECT_TRUE(log.empty()) << copy;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_ADD_FACT);
    ASSERT_EQ(received[0].items.size(), 2u);
    const ObjectItem& first = received[0].items[0];
    EXPECT_EQ(first.tag, TAG_NONE);
    EXPECT_EQ(first.type, ITEM_TEXT);
    EXPECT_EQ(first.value.text, name);
    const ObjectItem& second = received[0].items[1];
    EXPECT_EQ(second.tag, TAG_NONE);
    if (copy) {
      EXPECT_EQ(second.type, ITEM_INT);
      EXPECT_EQ(second.value.i32, 12);
    } else {
      EXPECT_EQ(second.type, ITEM_LIST);
      EXPECT_EQ(second.value.small.count, 1);
      EXPECT_EQ(second.address, &value);
    }
  }
  EXPECT_EQ(value.tag, TAG_FORMAT_WIDTH);  // the caller's item is left as it was
}

// test_host_flag: 1 when the record the service finds has a bit of the mask
// in its flag word at byte 72, 0 when it has none or there is no record;
// the service gets the arguments as they came.
struct FlagCall {
  void* record;
  int32_t mask, b, c;
};
FlagCall last_flag_call;
unsigned char flag_record[80];
bool flag_record_found = true;

void* flag_record_entry(void* record, int32_t mask, int32_t b, int32_t c) {
  last_flag_call = {record, mask, b, c};
  return flag_record_found ? flag_record : nullptr;
}

TEST(FixedTextFlags, TestHostFlagReadsTheFlagWordAtByte72) {
  using Service = platform::service::host_get_flag_record;
  const Service::Entry before = platform::installed_entry<Service>();
  platform::install<Service>(&flag_record_entry);
  std::memset(flag_record, 0xff, sizeof flag_record);  // every other byte set: only byte 72 counts
  const int32_t word = 0x5;
  std::memcpy(flag_record + 72, &word, sizeof word);
  struct Case {
    bool found;
    int32_t mask;
    int32_t want;
  };
  int marker = 0;
  for (const Case& c : {Case{true, 0x4, 1}, Case{true, 0x1, 1}, Case{true, 0x6, 1}, Case{true, 0x2, 0},
                        Case{true, 0x8, 0}, Case{false, 0x4, 0}}) {
    flag_record_found = c.found;
    int32_t got = -1;
    step_test::run_as_step([&] {
      got = test_host_flag(&marker, c.mask, 11, 12);
      host_end_step(0, 0);
    });
    EXPECT_EQ(got, c.want) << c.mask << " " << c.found;
    EXPECT_EQ(last_flag_call.record, &marker);
    EXPECT_EQ(last_flag_call.mask, c.mask);
    EXPECT_EQ(last_flag_call.b, 11);
    EXPECT_EQ(last_flag_call.c, 12);
  }
  platform::install<Service>(before);
  flag_record_found = true;
}

}  // namespace
