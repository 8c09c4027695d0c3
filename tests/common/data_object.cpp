// Graph data objects of test steps (see data_object.h).
#include "common/data_object.h"

#include <algorithm>
#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host_api.h"

namespace step_test {

// Each column is bound to a fixed place in one block, and each row is written over the last in
// those places before MSG_ADD_ROW is sent. The order matters: columns are added and ended first,
// the output is opened before the first row, and it is closed only after MSG_END_OBJECT. Results
// come back through the item arrays and `reference`, so those locals must outlive the sends that
// fill them.
zav::HostObject* output_graph_data(zav::HostObject* manager, const std::string& name,
                                   const std::vector<GraphDataColumn>& columns, const std::string& template_name) {
  using zav::ObjectItem;
  auto send = [](zav::HostObject* object, std::int32_t message, std::int64_t n, ObjectItem* items) {
    return zav::send_message(object, nullptr, message, n, items);
  };
  ObjectItem create[4] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "data", 4),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
      zav::item_text(zav::TAG_NAME, platform::make_text(name)),
  };
  send(manager, zav::MSG_CREATE_OBJECT, 4, create);
  auto* object = static_cast<zav::HostObject*>(create[2].value.ptr);
  // The cells live in one host block, as the module's cells do: 8 bytes a
  // number, a text column's width rounded up to 8.
  std::vector<std::int32_t> widths, offsets;
  std::int32_t bytes = 0;
  std::size_t rows = 0;
  for (const GraphDataColumn& c : columns) {
    std::int32_t width = 8;
    if (!c.texts.empty()) {
      // Starting at 1 keeps a column of only empty texts above 0, the width that marks a number
      // column below.
      width = 1;
      for (const std::string& t : c.texts) width = std::max(width, static_cast<std::int32_t>(t.size()));
    }
    widths.push_back(c.texts.empty() ? 0 : width);
    offsets.push_back(bytes);
    // Texts of 2 and 5 characters give width 5 but take (5 + 7) / 8 * 8 = 8 bytes, so every offset
    // stays a multiple of 8.
    bytes += (width + 7) / 8 * 8;
    // When a column has both texts and numbers, only its texts count.
    rows = std::max(rows, c.texts.empty() ? c.numbers.size() : c.texts.size());
  }
  zav::HostAllocator* allocator = host_root->allocator;
  // The extra 8 bytes keep the size above zero when there are no columns.
  auto* block = static_cast<char*>(allocator->allocate(allocator, static_cast<std::uint64_t>(bytes) + 8, 0x3006, 0));
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const bool is_text = widths[k] > 0;
    ObjectItem add[5] = {
        zav::item_int(zav::TAG_COLUMN_TYPE, is_text ? zav::COLUMN_CHARACTER : zav::COLUMN_DOUBLE),
        zav::item_text(zav::TAG_NAME, platform::make_text(columns[k].name)),
        zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, block + offsets[k]),
        zav::item_int(zav::TAG_LENGTH, is_text ? widths[k] : 8),
        zav::item_text(zav::TAG_LABEL, platform::make_text(columns[k].label)),
    };
    // The label is the last item, so a count of 4 leaves it out; the template name below is left
    // out the same way.
    send(object, zav::MSG_ADD_COLUMN, columns[k].label.empty() ? 4 : 5, add);
  }
  send(object, zav::MSG_END_COLUMNS, 0, nullptr);
  ObjectItem scope = zav::item_string(zav::TAG_SCOPE_NAME, "DS", 2);
  send(manager, zav::MSG_SCOPE, 1, &scope);
  void* reference = nullptr;
  ObjectItem open[4] = {
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, nullptr),
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, object),
      zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_HANDLE_POINTER, &reference),
      zav::item_text(zav::TAG_TEMPLATE, platform::make_text(template_name)),
  };
  send(manager, zav::MSG_OPEN_OUTPUT, template_name.empty() ? 3 : 4, open);
  const double missing = host_root->constants->standard_missing_value;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      char* cell = block + offsets[k];
      if (widths[k] > 0) {
        const std::string t = r < columns[k].texts.size() ? columns[k].texts[r] : std::string();
        // Blanks go first because the copy covers only the text's own length, which never exceeds
        // the width, the longest text's size.
        std::memset(cell, ' ', static_cast<std::size_t>(widths[k]));
        std::memcpy(cell, t.data(), t.size());
      } else {
        const double v = r < columns[k].numbers.size() ? columns[k].numbers[r] : missing;
        std::memcpy(cell, &v, sizeof v);
      }
    }
    send(object, zav::MSG_ADD_ROW, 0, nullptr);
  }
  send(object, zav::MSG_END_OBJECT, 0, nullptr);
  // The first item of the open message went in as null and is read back here to name what to
  // close.
  ObjectItem close[1] = {zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, open[0].value.ptr)};
  send(manager, zav::MSG_CLOSE_OUTPUT, 1, close);
  send(manager, zav::MSG_SCOPE, 0, nullptr);
  // The columns hold pointers into this block, so it is freed only after the last row is sent and
  // the output closed.
  allocator->free(allocator, block, -1, 4);
  return static_cast<zav::HostObject*>(reference);
}

}  // namespace step_test
