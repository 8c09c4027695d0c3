// Factoids: the manager makes one (MSG_CREATE_OBJECT of class "factoid"),
// which collects facts, each with its text as its format shows it, and
// dynamics until MSG_END_OBJECT hands out a reference; the first graph
// that attaches the reference shows the factoid.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "host_api.h"
#include "output/output_internal.h"
#include "output/value_format.h"

namespace platform::output::internal {

// A factoid: collects facts and dynamics until MSG_END_OBJECT, which hands
// out a reference a graph attaches; the module then releases the factoid.
int32_t create_factoid(int64_t count, zav::ObjectItem* items) {
  FactoidRecord record;
  record.name = tag_text(count, items, zav::TAG_NAME);
  record.template_name = tag_text(count, items, zav::TAG_TEMPLATE);
  Object* factoid = make_object(Kind::factoid, recorder().factoid_class);
  data_of(factoid).factoid = std::move(record);
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), factoid);
  return 0;
}

namespace {

Object* live_factoid(zav::HostObject* object, const char* message) {
  Object* o = as_object(object);
  if (o && o->kind == Kind::factoid && !o->released && !o->ended) return o;
  violation(std::string(message) + " to a factoid that is released or ended");
  return nullptr;
}

// The value as the fact's format shows it: a format by name, width and
// decimals, or BEST12. for numbers; texts as they are.
std::string fact_text(const FactRecord& fact) {
  if (fact.value.item_type == zav::ITEM_TEXT || fact.value.item_type == zav::ITEM_STRING) return fact.value.text;
  const double v = fact.value.item_type == zav::ITEM_DOUBLE ? fact.value.number : static_cast<double>(fact.value.integer);
  NumberFormat format{NumberFormat::Kind::best, 12, 0};
  if (!fact.format_name.empty()) {
    if (std::optional<NumberFormat> named = NumberFormat::parse(fact.format_name)) format = *named;
  } else if (fact.format_width > 0) {
    format = {NumberFormat::Kind::fixed, fact.format_width, std::max(fact.format_decimals, 0)};
  }
  platform::FpTrapsMasked masked;
  return format_number(v, format);
}

}  // namespace

int32_t factoid_add_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_ADD_FACT");
  const zav::ObjectItem* value = find_tag(count, items, zav::TAG_ATTR_VALUE);
  if (!factoid || !value) return kRefused;
  FactRecord fact;
  fact.label = tag_text(count, items, zav::TAG_LABEL);
  fact.value = value_of(*value);
  fact.format_name = tag_text(count, items, zav::TAG_FORMAT_NAME);
  fact.format_width = tag_int(count, items, zav::TAG_FORMAT_WIDTH, 0);
  fact.format_decimals = tag_int(count, items, zav::TAG_FORMAT_DECIMALS, 0);
  fact.text = fact_text(fact);
  data_of(factoid).factoid.facts.push_back(std::move(fact));
  return 0;
}

int32_t factoid_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_SET_DYNAMIC");
  const zav::ObjectItem* value = find_tag(count, items, zav::TAG_ATTR_VALUE);
  const std::string name = tag_text(count, items, zav::TAG_ATTR_NAME);
  if (!factoid || !value || name.empty()) return kRefused;
  data_of(factoid).factoid.dynamics.push_back({name, value_of(*value)});
  return 0;
}

// Ends the factoid and returns its reference: a host object the host owns
// (never released by the module), which the next graph to attach it shows.
int32_t factoid_end_object(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_END_OBJECT");
  if (!factoid) return kRefused;
  factoid->ended = true;
  const zav::ObjectItem* slot = find_tag(count, items, zav::TAG_REFERENCE);
  if (!slot || slot->type != zav::ITEM_HANDLE_POINTER || !slot->value.ptr) return 0;
  Object* reference = make_object(Kind::factoid_reference, recorder().opened_class);
  reference->tracked = false;
  data_of(reference).factoid = data_of(factoid).factoid;
  data_of(reference).factoid.reference =
      data_of(reference).factoid.name + "#" + std::to_string(++recorder().factoids_ended);
  *static_cast<void**>(slot->value.ptr) = handle_of(reference);
  return 0;
}

}  // namespace platform::output::internal

namespace platform::output {

std::optional<FactoidRecord> take_factoid(const void* handle) {
  internal::Object* object = internal::find_object(handle);
  if (!object || object->kind != internal::Kind::factoid_reference || internal::data_of(object).shown) return std::nullopt;
  internal::data_of(object).shown = true;
  return internal::data_of(object).factoid;
}

}  // namespace platform::output
