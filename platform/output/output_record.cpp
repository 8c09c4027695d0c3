// Accessors of the recorded output model.
#include "output/output_record.h"

#include <cstdlib>
#include <cstring>

#include "host_api.h"

namespace platform::output {

// With duplicate names the first match wins; the pointer aims into `attributes`, so changing that
// list can invalidate it.
const AttributeValue* ColumnRecord::attribute(const std::string& attr) const {
  for (const Attribute& a : attributes)
    if (a.name == attr) return &a.value;
  return nullptr;
}

int32_t ColumnRecord::text_width() const {
  if (type != zav::COLUMN_CHARACTER) return 0;
  // A negative length is a toolkit cell of that many bytes (-32, -256).
  return length < 0 ? -length : length;
}

// Precondition: `cell` is non-null and holds a TextHandle. A zero handle yields all blanks; at
// width 5, "ABC" gains two blanks and "ABCDEFG" becomes "ABCDE".
std::string ColumnRecord::handle_text() const {
  zav::TextHandle handle = 0;
  std::memcpy(&handle, cell, sizeof handle);
  std::string text = handle ? platform::text_or_empty(handle) : std::string();
  text.resize(static_cast<size_t>(text_width()), ' ');
  return text;
}

bool ColumnRecord::printed() const {
  for (const Attribute& a : attributes) {
    bool is_print = a.name == "PrintIt" || a.name.rfind("_print", 0) == 0;
    // A text value leaves `integer` at its default 0, so without the type test it would hide the
    // column.
    if (is_print && a.value.integer == 0 && a.value.item_type != zav::ITEM_TEXT) return false;
  }
  return true;
}

std::string ColumnRecord::header() const {
  for (const Attribute& a : attributes) {
    const std::string suffix = "Header";
    // The strict comparison skips an attribute named just "Header"; "ProbtHeader" (11 characters)
    // is compared from position 5.
    if (a.name.size() > suffix.size() &&
        a.name.compare(a.name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return a.value.text;
  }
  return label;
}

const ColumnRecord* DataObjectRecord::column(const std::string& column_name) const {
  for (const ColumnRecord& c : columns)
    if (c.name == column_name) return &c;
  return nullptr;
}

}  // namespace platform::output
