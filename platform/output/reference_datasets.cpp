// MSG_OPEN_REFERENCE and MSG_RELEASE_DATASET (see reference_datasets.h).
#include "output/reference_datasets.h"

#include <algorithm>
#include <set>
#include <string>

#include "data/dataset_rows.h"
#include "data/messages.h"
#include "data/utility_datasets.h"
#include "host_api.h"
#include "output/output_system.h"

namespace platform::output {

namespace {

// Both messages return this for each refusal they decide on, after logging the reason; success is
// 0.
constexpr int32_t kRefused = static_cast<int32_t>(0x80008010u);

// Views handed out in the running step (released ones drop out).
std::set<const zav::DatasetHandle*>& views() {
  static std::set<const zav::DatasetHandle*> open;
  return open;
}

// Returns the first item carrying the tag, so a repeated tag is ignored after its first use. Null
// means no item has it, which is also the result for a count of zero.
const zav::ObjectItem* find_tag(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return &items[k];
  return nullptr;
}

// The variable a column becomes: numbers for every number column, texts of
// the column's width for character ones, with its label and format.
data::Variable variable_of(const ColumnRecord& c) {
  data::Variable v;
  v.name = c.name;
  v.label = c.label;
  if (c.type == zav::COLUMN_CHARACTER) {
    v.type = data::VarType::Character;
    v.length = c.text_width();
    v.format.kind = data::Format::Kind::Character;
    // The display width is kept within the allowed range while the length stays as it is: a text
    // width of 0 still gets a display width of 1.
    v.format.width = std::clamp(v.length, 1, data::kMaxCharacterLength);
    return v;
  }
  // A format name that parses wins over the separate width and decimals. One that parses as a
  // character format does not suit a number column and falls through to them.
  if (auto f = data::parse_format(c.format_name); f && f->kind != data::Format::Kind::Character) {
    v.format = *f;
    v.format.given = true;
  } else if (c.has_format_width && c.format_width >= 1 && c.format_width <= data::kMaxNumericWidth) {
    v.format.width = c.format_width;
    const int32_t decimals = c.has_format_decimals ? c.format_decimals : 0;
    // Decimals count only when they are fewer than the width: width 8 with 2 decimals becomes
    // Fixed with 2, while width 2 with 2 decimals keeps the default kind and takes just the width.
    if (decimals > 0 && decimals < c.format_width) {
      v.format.kind = data::Format::Kind::Fixed;
      v.format.decimals = decimals;
    }
    v.format.given = true;
  }
  return v;
}

// Defines the variables first, then appends the rows recorded so far. Each cell passes on both its
// number and its text, whatever the column's type.
std::shared_ptr<const data::Dataset> dataset_of(const ReferencedRows& output) {
  std::vector<data::Variable> vars;
  for (const ColumnRecord& c : *output.columns) vars.push_back(variable_of(c));
  data::DatasetColumns columns(vars);
  std::vector<double> numbers(vars.size());
  std::vector<std::string> texts(vars.size());
  for (const auto& row : output.rows) {
    for (size_t v = 0; v < vars.size() && v < row.size(); ++v) {
      numbers[v] = row[v].number;
      texts[v] = row[v].text;
    }
    columns.append(numbers, texts);
  }
  return columns.build(output.name, "output " + output.name);
}

// [TAG_REFERENCE TEXT] [TAG_ARRAY_CODE TEXT view]? [TAG_DATASET POINTER
// slot]: the data set goes into the slot's value.
int32_t open_reference(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  zav::ObjectItem* slot = const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_DATASET));
  // Cleared before anything is checked, so that after a refusal the caller finds null in the slot
  // and not an old pointer.
  if (slot) slot->value.ptr = nullptr;
  const zav::ObjectItem* reference = find_tag(count, items, zav::TAG_REFERENCE);
  // A missing reference and one that names no output both end up empty here and share one message
  // below.
  std::optional<ReferencedRows> output = reference ? referenced_rows(reference->value.ptr) : std::nullopt;
  if (!slot || !output) {
    record_violation(std::string("MSG_OPEN_REFERENCE ") +
                     (!slot ? "without a TAG_DATASET slot" : "of a reference that names no output"));
    return kRefused;
  }
  std::shared_ptr<const data::Dataset> whole = dataset_of(*output);
  std::string what = "view of output " + output->name;
  if (const zav::ObjectItem* view = find_tag(count, items, zav::TAG_ARRAY_CODE)) {
    const std::string options = item_text_of(*view);
    // The options are resolved against the complete copy, and the chosen rows then make a second
    // data set that replaces it. Options that fail are logged as a catalog message with the
    // reason, not as a violation.
    const Result<std::vector<int64_t>> chosen = data::view_rows(*whole, options);
    if (!chosen) {
      platform::log_catalog_message(zav::CATALOG_HOST, data::MSG_BAD_VIEW, options.c_str(), output->name.c_str(),
                                    chosen.error().why.c_str());
      return kRefused;
    }
    whole = data::select_rows(*whole, chosen.value(), output->name, "output " + output->name + " (" + options + ")");
    what += " (" + options + ")";
  }
  zav::DatasetHandle* handle = data::open_closable_for_step(std::move(whole), what);
  // Recorded before the slot is filled, because release_dataset accepts only handles found in this
  // set.
  views().insert(handle);
  slot->value.ptr = handle;
  return 0;
}

int32_t release_dataset(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  const zav::ObjectItem* item = find_tag(count, items, zav::TAG_DATASET);
  auto* handle = item ? static_cast<zav::DatasetHandle*>(item->value.ptr) : nullptr;
  // The order matters: erase looks the pointer up by address alone, so a pointer that
  // open_reference did not hand out is refused before close_closable gets it. A second release of
  // the same view fails here too, its entry being gone.
  if (!handle || !views().erase(handle) || !data::close_closable(handle)) {
    record_violation("MSG_RELEASE_DATASET of a data set that is no open view of an output");
    return kRefused;
  }
  return 0;
}

}  // namespace

void install_reference_datasets(zav::ObjectClass* manager_class) {
  platform::add_method(manager_class, zav::MSG_OPEN_REFERENCE, &open_reference, nullptr);
  platform::add_method(manager_class, zav::MSG_RELEASE_DATASET, &release_dataset, nullptr);
  // Both hooks just forget the addresses and close nothing themselves. Without them, an address
  // from an earlier step could still pass as an open view in release_dataset.
  platform::add_step_hook({"output views", [](const platform::StepRequest&) { views().clear(); },
                           [](const platform::StepRequest&, platform::StepResult&) { views().clear(); }});
}

}  // namespace platform::output
