// send_message over hand-built class records (the host's layout): bucket
// lookup, a subclass hiding its superclass's method, fallback to the
// superclass, STATUS_NO_METHOD, the exact count and kind handed on, and the
// two built-in entries, a message found once and sent again; the item
// layout of ITEM_BOOL and counted items.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/object_messages.h"

namespace {

// The arguments of one handler call, kept as received so that tests can check what the dispatcher
// handed on.
struct Call {
  zav::HostObject* object;
  void* data;
  std::int64_t kind;
  std::int64_t count;
  zav::ObjectItem* items;
};
// Shared by all tests here; each clears it before the sends it wants to count.
std::vector<Call> calls;

// Returns the entry's data pointer as a number, so the result of a send tells which method entry
// was chosen.
std::int32_t record_call(zav::HostObject* object, void* data, std::int64_t kind, std::int64_t count,
                         zav::ObjectItem* items) {
  calls.push_back({object, data, kind, count, items});
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
}

// A class with 4 buckets; methods are added at the head of their bucket chain.
struct TestClass {
  // The record and the chains hold addresses of this object's own vectors and impl, so a TestClass
  // must stay alive while it is used and must not be copied.
  zav::ObjectClass record{};
  std::vector<zav::MethodEntry*> buckets = std::vector<zav::MethodEntry*>(4, nullptr);
  // Sized once and never grown, because buckets and next pointers refer to its elements. That
  // allows at most eight add calls per class.
  std::vector<zav::MethodEntry> entries = std::vector<zav::MethodEntry>(8);
  std::size_t used = 0;
  // 77 is an arbitrary kind that the tests expect to see again in the recorded call.
  zav::MethodImpl impl{&record_call, nullptr, 77, 0};

  explicit TestClass(zav::ObjectClass* super) {
    record.superclass = super;
    record.buckets = buckets.data();
    // Must stay one less than the number of buckets, and match the id & 3 in add.
    record.bucket_mask = 3;
  }
  // The new entry goes in front of its bucket's chain, and result becomes the value that
  // record_call returns for it.
  void add(std::int32_t id, std::intptr_t result) {
    zav::MethodEntry& e = entries[used++];
    e.message_id = id;
    e.impl = &impl;
    e.data = reinterpret_cast<void*>(result);
    e.next = buckets[id & 3];
    buckets[id & 3] = &e;
  }
};

TEST(SendMessage, SubclassHidesSuperclassAndFallsBackAlongTheChain) {
  TestClass base(nullptr);
  TestClass derived(&base.record);
  base.add(zav::MSG_ADD_ROW, 11);          // 329: bucket 1
  base.add(zav::MSG_END_COLUMNS, 12);      // 298: bucket 2
  derived.add(zav::MSG_ADD_ROW, 21);       // hides the base method
  derived.add(zav::MSG_ADD_ROW + 4, 22);   // same bucket, other id: the chain is walked
  zav::HostObject object{&derived.record};
  zav::ObjectItem items[3] = {};

  calls.clear();
  // Ids 329 and 333 both fall in bucket 1 (329 & 3 = 333 & 3 = 1). Since 333 was added last it
  // heads the derived chain, so reaching 21 means stepping past it to the second entry.
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW, 0, items), 21);
  // Bucket 2 of the derived class is empty, so the lookup goes on to the base class.
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_END_COLUMNS, 3, items), 12);
  EXPECT_EQ(zav::send_message(&object, nullptr, zav::MSG_ADD_ROW + 4, 2, items), 22);
  // An explicit class starts the lookup there.
  EXPECT_EQ(zav::send_message(&object, &base.record, zav::MSG_ADD_ROW, 0, items), 11);
  ASSERT_EQ(calls.size(), 4u);
  // The second call was answered by the superclass's method, yet it must receive the original
  // object, with the count and items unchanged.
  EXPECT_EQ(calls[1].object, &object);
  EXPECT_EQ(calls[1].kind, 77);
  EXPECT_EQ(calls[1].count, 3);
  EXPECT_EQ(calls[1].items, items);

  calls.clear();
  // Neither class has this id, so the chain of superclasses runs out and no handler may run.
  const std::int32_t status = zav::send_message(&object, nullptr, zav::MSG_OPEN_GROUP, 0, items);
  EXPECT_EQ(status, zav::STATUS_NO_METHOD);
  EXPECT_EQ(static_cast<std::uint32_t>(status), 0x80008001u);
  EXPECT_LT(status, 0);
  EXPECT_TRUE(calls.empty());
}

// A message found once answers as send_message does, along the same chain,
// and one no class answers gives STATUS_NO_METHOD without a call.
TEST(SendMessage, AMessageFoundOnceIsSentAsSendMessageSendsIt) {
  TestClass base(nullptr);
  TestClass derived(&base.record);
  base.add(zav::MSG_ADD_ROW, 11);
  base.add(zav::MSG_END_COLUMNS, 12);
  derived.add(zav::MSG_ADD_ROW, 21);
  derived.add(zav::MSG_ADD_ROW + 4, 22);
  zav::HostObject object{&derived.record};
  zav::ObjectItem items[2] = {};
  for (const std::int32_t id : {zav::MSG_ADD_ROW, zav::MSG_END_COLUMNS, zav::MSG_ADD_ROW + 4, zav::MSG_OPEN_GROUP}) {
    calls.clear();
    const std::int32_t sent = zav::send_message(&object, nullptr, id, 2, items);
    // A copy, because the log is cleared before the found message is sent.
    const std::vector<Call> by_send = calls;
    calls.clear();
    const zav::FoundMessage found = zav::find_message(&object, id);
    EXPECT_EQ(zav::send_found(found, 2, items), sent) << id;
    EXPECT_EQ(zav::send_found(found, 2, items), sent) << id;  // and again
    // Two sends through the found message against one direct send. For MSG_OPEN_GROUP both sides
    // are 0, so the loop below does not run and by_send[0] is not touched.
    ASSERT_EQ(calls.size(), 2 * by_send.size()) << id;
    for (const Call& c : calls) {
      EXPECT_EQ(c.object, &object);
      EXPECT_EQ(c.data, by_send[0].data);
      EXPECT_EQ(c.kind, 77);
      EXPECT_EQ(c.count, 2);
      EXPECT_EQ(c.items, items);
    }
  }
  // A null object is accepted by the lookup and gives a result that sends as no method.
  EXPECT_EQ(zav::send_found(zav::find_message(nullptr, zav::MSG_ADD_ROW), 0, nullptr), zav::STATUS_NO_METHOD);
}

TEST(SendMessage, BuiltInEntriesAreCalledDirectlyWithTheirKinds) {
  TestClass c(nullptr);
  // The kind stored in both impls is 0, so the 2 and 4 recorded below must come from the built-in
  // calls themselves and not from the impl.
  zav::MethodImpl attribute{&record_call, nullptr, 0, 0};
  zav::MethodImpl release{&record_call, nullptr, 0, 0};
  c.record.get_attribute_impl = &attribute;
  c.record.get_attribute_data = reinterpret_cast<void*>(std::intptr_t{5});
  c.record.release_impl = &release;
  c.record.release_data = reinterpret_cast<void*>(std::intptr_t{6});
  zav::HostObject object{&c.record};
  zav::ObjectItem item = zav::item_bool(zav::TAG_GRAPHICS_ENABLED, false);

  calls.clear();
  EXPECT_EQ(zav::read_object_attribute(&object, &item), 5);
  EXPECT_EQ(zav::release_object(&object), 6);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, 2);
  EXPECT_EQ(calls[0].count, 1);
  EXPECT_EQ(calls[0].items, &item);
  EXPECT_EQ(calls[1].kind, 4);
  EXPECT_EQ(calls[1].count, 0);
  EXPECT_EQ(calls[1].items, nullptr);
}

TEST(ObjectItems, ValuesSitWhereTheHostReadsThem) {
  // The item is copied to raw bytes and read back at fixed offsets: tag at 0, type at 2, the value
  // from 8 and the address at 16. Within the value a count sits at 10 and a truth value at 12,
  // while a double fills 8 to 15.
  unsigned char bytes[24];
  const zav::ObjectItem b = zav::item_bool(zav::TAG_MAIN_TITLE, true);
  std::memcpy(bytes, &b, 24);
  std::int32_t truth;
  std::memcpy(&truth, bytes + 12, 4);
  EXPECT_EQ(truth, 1);
  EXPECT_EQ(bytes[8], 0);  // true lives at 12, not at 8

  const char chars[] = "qrx";
  const zav::ObjectItem s = zav::item_string(zav::TAG_CLASS_FAMILY, chars, 3);
  std::memcpy(bytes, &s, 24);
  std::int16_t tag, type, count;
  const char* address;
  std::memcpy(&tag, bytes, 2);
  std::memcpy(&type, bytes + 2, 2);
  std::memcpy(&count, bytes + 10, 2);
  std::memcpy(&address, bytes + 16, 8);
  EXPECT_EQ(tag, 143);
  EXPECT_EQ(type, 20);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(address, chars);

  const zav::ObjectItem d = zav::item_double(zav::TAG_ATTR_VALUE, 0.95);
  double v;
  std::memcpy(&v, reinterpret_cast<const char*>(&d) + 8, 8);
  EXPECT_EQ(v, 0.95);
}

// Every builder writes the bytes of a zero-filled item with its fields set
// through the record's own members: the reserved word and the unused value
// bytes stay 0, negative values keep their two's-complement bits in their
// field only.
TEST(ObjectItems, BuildersGiveAZeroFilledItemWithTheirFields) {
  // Clears the whole item first, so padding and unused value bytes are 0 too; the memcmp below
  // compares those bytes as well.
  const auto expected = [](std::int16_t tag, std::int16_t type, auto set) {
    zav::ObjectItem item;
    std::memset(&item, 0, sizeof item);
    item.tag = tag;
    item.type = type;
    set(item);
    return item;
  };
  int cell = 0;
  const char chars[] = "abc";
  struct Case {
    const char* what;
    zav::ObjectItem built, wanted;
  };
  // Edge values show up as bytes: '\xff' must not spread its sign into neighbouring bytes, and
  // -0.0 differs from 0.0 only in its sign bit, which a comparison with == would miss.
  const Case cases[] = {
      {"char", zav::item_char(-3, '\xff'), expected(-3, zav::ITEM_CHAR, [](auto& i) { i.value.ch = 0xff; })},
      {"int", zav::item_int(7, -5), expected(7, zav::ITEM_INT, [](auto& i) { i.value.i32 = -5; })},
      {"long", zav::item_long(8, 2147483647), expected(8, zav::ITEM_LONG, [](auto& i) { i.value.i32 = 2147483647; })},
      {"double", zav::item_double(9, -0.0), expected(9, zav::ITEM_DOUBLE, [](auto& i) { i.value.d = -0.0; })},
      {"bool", zav::item_bool(10, true), expected(10, zav::ITEM_BOOL, [](auto& i) { i.value.small.truth = 1; })},
      {"false", zav::item_bool(10, false), expected(10, zav::ITEM_BOOL, [](auto&) {})},
      {"pointer", zav::item_pointer(11, zav::ITEM_POINTER, &cell),
       expected(11, zav::ITEM_POINTER, [&](auto& i) { i.value.ptr = &cell; })},
      {"text", zav::item_text(-32768, 0xFFFFFFFFFFFFFFFFull),
       expected(-32768, zav::ITEM_TEXT, [](auto& i) { i.value.text = 0xFFFFFFFFFFFFFFFFull; })},
      {"counted", zav::item_counted(12, zav::ITEM_LIST, chars, -1), expected(12, zav::ITEM_LIST, [&](auto& i) {
         i.value.small.count = -1;
         i.address = chars;
       })},
      {"string", zav::item_string(13, chars, 3), expected(13, zav::ITEM_STRING, [&](auto& i) {
         i.value.small.count = 3;
         i.address = chars;
       })},
      {"plain", zav::make_item(14, zav::ITEM_INT), expected(14, zav::ITEM_INT, [](auto&) {})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::memcmp(&c.built, &c.wanted, sizeof(zav::ObjectItem)), 0) << c.what;
    zav::ObjectItem copy;
    // Filled with a nonzero pattern so that any byte copy_item leaves unwritten shows up in the
    // comparison.
    std::memset(&copy, 0x5A, sizeof copy);
    zav::copy_item(copy, c.built);
    EXPECT_EQ(std::memcmp(&copy, &c.wanted, sizeof(zav::ObjectItem)), 0) << c.what << " copied";
  }
}

// Part of the status word is ignored: 0x80008026 and 0xFFC08026 both count as not found, while
// 0x80008001, which differs in its low bits, does not.
TEST(ObjectStatus, NotFoundIsRecognisedUnderTheMask) {
  EXPECT_TRUE(zav::is_status_not_found(zav::STATUS_NOT_FOUND));
  // Bits 22 to 30 differ: still not-found.
  EXPECT_TRUE(zav::is_status_not_found(static_cast<std::int32_t>(0x80008026u | 0x7FC00000u)));
  EXPECT_FALSE(zav::is_status_not_found(zav::STATUS_NO_METHOD));
  EXPECT_FALSE(zav::is_status_not_found(0));
}

}  // namespace
