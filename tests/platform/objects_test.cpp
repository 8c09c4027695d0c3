// Classes defined through the platform's object API answer the module's
// send_message: subclass methods hide superclass ones, unanswered ids give
// STATUS_NO_METHOD, built-in entries default to an error, and injected
// statuses answer in place of the method.
#include <gtest/gtest.h>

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
}

}  // namespace
