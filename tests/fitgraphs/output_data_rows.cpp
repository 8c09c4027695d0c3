// Data objects output from data sets (see output_data_rows.h).
#include "fitgraphs/output_data_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/object_messages.h"

using zav::HostObject;
using zav::ObjectItem;

namespace fit_test {

namespace {

zav::TextHandle text(const std::string& s) { return platform::make_text(s); }

}  // namespace

void* output_dataset_rows(HostObject* manager, const zav::data::Dataset& ds, const std::string& name) {
  ObjectItem scope = zav::item_string(zav::TAG_SCOPE_NAME, "DS", 2);
  zav::send_message(manager, nullptr, zav::MSG_SCOPE, 1, &scope);
  ObjectItem create[5] = {zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
                          zav::item_string(zav::TAG_CLASS_NAME, "data", 4),
                          zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
                          zav::item_int(zav::TAG_POSITION, -1), zav::item_text(zav::TAG_NAME, text(name))};
  zav::send_message(manager, nullptr, zav::MSG_CREATE_OBJECT, 5, create);
  auto* object = static_cast<HostObject*>(create[2].value.ptr);
  // The cells live in one host block, as a module's do: 8 bytes per number,
  // the variable's length per text.
  std::vector<std::size_t> offsets;
  std::size_t bytes = 0;
  for (const zav::data::Variable& v : ds.variables()) {
    offsets.push_back(bytes);
    bytes += v.type == zav::data::VarType::Character ? static_cast<std::size_t>(std::max(v.length, 1)) : 8;
    bytes = (bytes + 7) / 8 * 8;
  }
  auto* cells = static_cast<char*>(platform::allocate(platform::root_allocator(), std::max<std::size_t>(bytes, 8),
                                                      zav::ALLOC_PROCEDURE));
  for (std::size_t k = 0; k < ds.variable_count(); ++k) {
    const zav::data::Variable& v = ds.variable(k);
    const bool is_text = v.type == zav::data::VarType::Character;
    ObjectItem column[5] = {zav::item_int(zav::TAG_COLUMN_TYPE, is_text ? zav::COLUMN_CHARACTER : zav::COLUMN_DOUBLE),
                            zav::item_text(zav::TAG_NAME, text(v.name)),
                            zav::item_text(zav::TAG_LABEL, text(v.label.empty() ? v.name : v.label)),
                            zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cells + offsets[k]),
                            zav::item_int(zav::TAG_LENGTH, std::max(v.length, 1))};
    zav::send_message(object, nullptr, zav::MSG_ADD_COLUMN, is_text ? 5 : 4, column);
  }
  zav::send_message(object, nullptr, zav::MSG_END_COLUMNS, 0, nullptr);
  void* reference = nullptr;
  ObjectItem open[4] = {zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, nullptr),
                        zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, object),
                        zav::item_text(zav::TAG_TEMPLATE, text("Quor.Fit.OddsRatios")),
                        zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_HANDLE_POINTER, &reference)};
  zav::send_message(manager, nullptr, zav::MSG_OPEN_OUTPUT, 4, open);
  for (int64_t obs = 0; obs < ds.observation_count(); ++obs) {
    for (std::size_t k = 0; k < ds.variable_count(); ++k) {
      const zav::data::Variable& v = ds.variable(k);
      char* cell = cells + offsets[k];
      if (v.type == zav::data::VarType::Character) {
        const std::string_view t = ds.text(k, obs);
        const std::size_t width = static_cast<std::size_t>(std::max(v.length, 1));
        std::memset(cell, ' ', width);
        std::memcpy(cell, t.data(), std::min(width, t.size()));
      } else {
        const double value = ds.number(k, obs);
        std::memcpy(cell, &value, sizeof value);
      }
    }
    zav::send_message(object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  }
  ObjectItem end[1] = {zav::item_int(zav::TAG_END_FLAG, 1)};
  zav::send_message(object, nullptr, zav::MSG_END_OBJECT, 1, end);
  ObjectItem close[1] = {zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, open[0].value.ptr)};
  zav::send_message(manager, nullptr, zav::MSG_CLOSE_OUTPUT, 1, close);
  zav::release_object(object);
  zav::send_message(manager, nullptr, zav::MSG_SCOPE, 0, nullptr);
  platform::release(platform::root_allocator(), cells);
  return reference;
}

}  // namespace fit_test
