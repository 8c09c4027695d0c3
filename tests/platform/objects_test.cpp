// Classes defined through the platform's object API answer the module's
// send_message: subclass methods hide superclass ones, unanswered ids give
// STATUS_NO_METHOD, built-in entries default to an error, and injected
// statuses answer in place of the method; a method's unguarded first part
// answers before it.
#include <gtest/gtest.h>

#include <vector>

#include "common/step_run.h"

#include "host/object_messages.h"

namespace {

int answered = 0;

std::int32_t answer(zav::HostObject*, void* data, std::int64_t count, zav::ObjectItem* items) {
  ++answered;
  if (count == 1 && items[0].type == zav::ITEM_BOOL) items[0].value.small.truth = 1;
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
}

TEST(PlatformObjects, ClassesAnswerTheModulesSendMessage) {
  zav::ObjectClass* base = platform::define_class("test base");
  zav::ObjectClass* table = platform::define_class("test table", base, 4);
  platform::add_method(base, zav::MSG_ADD_ROW, &answer, reinterpret_cast<void*>(std::intptr_t{1}));
  platform::add_method(base, zav::MSG_END_COLUMNS, &answer, reinterpret_cast<void*>(std::intptr_t{2}));
  platform::add_method(table, zav::MSG_ADD_ROW, &answer, reinterpret_cast<void*>(std::intptr_t{3}));
  platform::add_method(table, zav::MSG_ADD_ROW + 4, &answer, reinterpret_cast<void*>(std::intptr_t{4}));
  EXPECT_STREQ(platform::class_name(table), "test table");
  zav::HostObject object{table};
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 0, nullptr), 3);
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW + 4, 0, nullptr), 4);
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_END_COLUMNS, 0, nullptr), 2);
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_OPEN_GROUP, 0, nullptr), zav::STATUS_NO_METHOD);
  // Replacing a method.
  platform::add_method(table, zav::MSG_ADD_ROW, &answer, reinterpret_cast<void*>(std::intptr_t{5}));
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 0, nullptr), 5);
}

TEST(PlatformObjects, BuiltInEntriesDefaultToAnErrorAndAreInherited) {
  zav::ObjectClass* plain = platform::define_class("plain");
  zav::HostObject object{plain};
  const platform::StepResult r = step_test::run_as_step([&] {
    EXPECT_EQ(zav::release_object(&object), zav::STATUS_NO_METHOD);
    host_end_step(0, 0);
  });
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_NO_BUILTIN, "plain"));

  zav::ObjectClass* manager = platform::define_class("manager");
  platform::set_attribute_entry(manager, &answer, nullptr);
  platform::set_release_entry(manager, &answer, reinterpret_cast<void*>(std::intptr_t{7}));
  zav::ObjectClass* derived = platform::define_class("derived manager", manager);
  zav::HostObject m{derived};
  zav::ObjectItem item = zav::item_bool(zav::TAG_GRAPHICS_ENABLED, false);
  EXPECT_EQ(zav::read_object_attribute(&m, &item), 0);
  EXPECT_EQ(item.value.small.truth, 1);
  EXPECT_EQ(zav::release_object(&m), 7);
}

TEST(PlatformObjects, InjectedStatusesAnswerTheNthCallOfAStep) {
  zav::ObjectClass* manager = platform::define_class("injected manager");
  platform::add_method(manager, zav::MSG_CREATE_OBJECT, &answer, nullptr);
  zav::HostObject object{manager};
  std::vector<std::int32_t> statuses;
  step_test::run_as_step([&] {
    platform::inject_message_status(zav::MSG_CREATE_OBJECT, 2, -5);
    answered = 0;
    for (int i = 0; i < 3; ++i) statuses.push_back(zav::send_message(&object, nullptr, zav::MSG_CREATE_OBJECT, 0, nullptr));
    host_end_step(0, 0);
  });
  EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, -5, 0}));
  EXPECT_EQ(answered, 2);
  // Cleared at the step's end.
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_CREATE_OBJECT, 0, nullptr), 0);
  // The calls are counted from the step's start: those sent outside a step
  // (the one above, and these) do not move the next step's nth call.
  for (int i = 0; i < 2; ++i) zav::send_message(&object, nullptr, zav::MSG_CREATE_OBJECT, 0, nullptr);
  statuses.clear();
  step_test::run_as_step([&] {
    platform::inject_message_status(zav::MSG_CREATE_OBJECT, 2, -5);
    for (int i = 0; i < 3; ++i) statuses.push_back(zav::send_message(&object, nullptr, zav::MSG_CREATE_OBJECT, 0, nullptr));
    host_end_step(0, 0);
  });
  EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, -5, 0}));
}

// A method's unguarded first part runs before it, with the module's traps
// as they are, and answers what it can; what it passes on reaches the
// method under the guard (traps masked). An injected status answers before
// either.
TEST(PlatformObjects, UnguardedFirstPartsAnswerWhatTheyCanAndPassTheRestOn) {
  static int traps_in_first = -1, traps_in_method = -1;
  zav::ObjectClass* rows = platform::define_class("rows with a first part");
  platform::add_method(
      rows, zav::MSG_ADD_ROW,
      [](zav::HostObject*, void*, std::int64_t, zav::ObjectItem*) -> std::int32_t {
        traps_in_method = platform::enabled_traps();
        return 2;
      },
      nullptr,
      [](zav::HostObject* object, void*, std::int64_t count, zav::ObjectItem* items,
         const platform::BoundMethod* method) -> std::int32_t {
        traps_in_first = platform::enabled_traps();
        if (count != 0) return platform::call_method(method, object, count, items);
        return 1;
      });
  zav::HostObject object{rows};
  zav::ObjectItem item = zav::item_int(zav::TAG_COLUMN_TYPE, 5);
  std::vector<std::int32_t> statuses;
  std::vector<int> traps;
  step_test::run_as_step([&] {
    platform::inject_message_status(zav::MSG_ADD_ROW, 3, -5);
    statuses.push_back(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 0, nullptr));
    traps.push_back(traps_in_first);
    statuses.push_back(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 1, &item));
    traps.push_back(traps_in_method);
    traps_in_first = traps_in_method = -1;
    statuses.push_back(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 1, &item));
    traps.push_back(traps_in_first);
    traps.push_back(traps_in_method);
    host_end_step(0, 0);
  });
  EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 2, -5}));
  const int module_traps = platform::step_traps();
  EXPECT_EQ(traps[0] & module_traps, module_traps);  // the first part ran unguarded
  EXPECT_EQ(traps[1], 0);                            // the method under the guard
  EXPECT_EQ(traps[2], -1);                           // the injected status reached neither
  EXPECT_EQ(traps[3], -1);
}

}  // namespace
