// The items of the module's object messages as the output system reads
// them: an item by its tag, its text (ITEM_TEXT through the host's text
// handles, ITEM_STRING from its address), its value with its type, and the
// attribute pairs of a column.
#include <algorithm>

#include "host_api.h"
#include "output/output_internal.h"

namespace platform::output::internal {

// The pointer leads into the caller's own array, so a caller can write its answer there, as
// root_create does through set_result. With a count of zero the items are not touched.
const zav::ObjectItem* find_tag(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return &items[k];
  return nullptr;
}

int64_t tag_index(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return k;
  return -1;
}

std::string text_of(const zav::ObjectItem& item) {
  std::string text;
  assign_item_text(text, item);
  return text;
}

std::string tag_text(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  const zav::ObjectItem* item = find_tag(count, items, tag);
  // A missing tag and an item with empty text give the same result; a caller that must tell them
  // apart uses find_tag.
  return item ? text_of(*item) : std::string();
}

int32_t tag_int(int64_t count, const zav::ObjectItem* items, int16_t tag, int32_t fallback) {
  const zav::ObjectItem* item = find_tag(count, items, tag);
  if (!item) return fallback;
  // A truth is held in another member than an integer, so the item's type picks which to read; the
  // fallback serves only a missing tag.
  return item->type == zav::ITEM_BOOL ? item->value.small.truth : item->value.i32;
}

// One of number, integer and text is filled, and item_type tells the reader which.
AttributeValue value_of(const zav::ObjectItem& item) {
  AttributeValue v;
  v.item_type = item.type;
  switch (item.type) {
    case zav::ITEM_DOUBLE: v.number = item.value.d; break;
    case zav::ITEM_BOOL: v.integer = item.value.small.truth; break;
    case zav::ITEM_TEXT:
    case zav::ITEM_STRING: v.text = text_of(item); break;
    case zav::ITEM_CHAR: v.integer = item.value.ch; break;
    default: v.integer = item.value.i32; break;
  }
  return v;
}

std::vector<Attribute> attribute_pairs(int64_t count, const zav::ObjectItem* items) {
  std::vector<Attribute> pairs;
  // A pair is a name with its value directly after it: name, name, value gives one pair, from the
  // second name. Stopping at k + 1 keeps a last name without a value from reading past the items.
  for (int64_t k = 0; k + 1 < count; ++k)
    if (items[k].tag == zav::TAG_ATTR_NAME && items[k + 1].tag == zav::TAG_ATTR_VALUE)
      pairs.push_back({text_of(items[k]), value_of(items[k + 1])});
  return pairs;
}

void set_result(zav::ObjectItem* item, Object* object) {
  if (item) item->value.ptr = object ? handle_of(object) : nullptr;
}

}  // namespace platform::output::internal

namespace platform::output {

std::string item_text_of(const zav::ObjectItem& item) { return internal::text_of(item); }

void assign_item_text(std::string& into, const zav::ObjectItem& item) {
  const std::string_view chars = item_chars(item);
  into.assign(chars.data(), chars.size());
}

// The characters are not copied, so the view must not outlive the item's address or the host's
// text.
std::string_view item_chars(const zav::ObjectItem& item) {
  // A negative count becomes 0 first: cast to size_t, -1 would be an enormous length.
  if (item.type == zav::ITEM_STRING && item.address)
    return {static_cast<const char*>(item.address), static_cast<size_t>(std::max<int16_t>(item.value.small.count, 0))};
  if (item.type == zav::ITEM_TEXT)
    if (const std::string* text = platform::text_of(item.value.text)) return *text;
  return {};
}

AttributeValue item_value_of(const zav::ObjectItem& item) { return internal::value_of(item); }

}  // namespace platform::output
