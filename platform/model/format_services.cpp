// The host's format engine as the modelling library reaches it: the format
// context, variable format objects attached to their descriptors
// (host_acquire_variable_format, host_release_format), and the extensions
// "vqefmt" (the engine with its transcoders) and "vqeaa" (an associative
// table of key bytes to a fixed-size value). A format object formats with the
// very functions that host_get_formatted_value uses, so a value formatted
// through the engine is byte for byte the text the data services give.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host_internal.h"
#include "data/open_dataset.h"
#include "data/session.h"
#include "host_api.h"
#include "kernel/modelling_host.h"
#include "zav/host_kernel.h"
#include "zav/verify.h"

namespace platform {

namespace {

// A format object of one variable of a step's data set.
struct VariableFormat {
  zav::FormatObject head;  // first: the module sees a FormatObject
  platform::data::Variable variable;
};
static_assert(offsetof(VariableFormat, head) == 0);

std::vector<std::unique_ptr<VariableFormat>>& step_formats() {
  static std::vector<std::unique_ptr<VariableFormat>> formats;
  return formats;
}

std::int32_t run_format(zav::FormatObject* self, zav::FormatRequest* request) {
  const auto* f = reinterpret_cast<VariableFormat*>(self);
  if (!request || !request->output || request->width <= 0) return 1;
  std::string text;
  {
    FpTrapsMasked masked;  // the value may be a missing value
    if (f->variable.type == platform::data::VarType::Numeric) {
      double v;
      std::memcpy(&v, request->input, sizeof v);
      // A format with decimals takes them from the request, as the
      // engine's format objects do.
      platform::data::Format format = f->variable.format;
      if (format.kind == platform::data::Format::Kind::Fixed) format.decimals = request->decimals;
      text = platform::data::format_number(format, v, request->width);
    } else {
      const auto* chars = static_cast<const char*>(request->input);
      text = platform::data::format_text(f->variable.format,
                                    std::string_view(chars, static_cast<std::size_t>(request->input_length)),
                                    request->width);
    }
  }
  ZAV_ASSERT(request->output_capacity >= 0);
  const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(request->output_capacity));
  std::memcpy(request->output, text.data(), n);
  request->output_length = static_cast<std::int32_t>(n);
  return 0;
}

int format_context_token;

void* get_format_context_entry(std::int32_t) { return &format_context_token; }

std::int32_t acquire_variable_format_entry(void*, void*, zav::DatasetHandle* dataset, std::int32_t,
                                           std::int32_t* variables, std::int32_t count, std::int32_t) {
  platform::data::OpenDataset* ds = platform::data::OpenDataset::from(dataset);
  if (!ds || !variables) return -1;
  for (std::int32_t i = 0; i < count; ++i) {
    zav::VariableInfo* info = ds->info(variables[i]);
    if (!info) return -1;
    auto f = std::make_unique<VariableFormat>();
    f->head.run = &run_format;
    f->variable = ds->data().variable(static_cast<std::size_t>(variables[i]));
    info->format_object = &f->head;
    step_formats().push_back(std::move(f));
  }
  return 0;
}

// Format objects live until the step ends; releasing one only detaches it.
void release_format_entry(void*, std::int32_t, zav::HostRoot*, zav::StepContext*) {}

// --- vqefmt --------------------------------------------------------------

// 16-bit text to and from the session's bytes (UTF-8 sessions carry ASCII
// names and values here; other units become '?').
std::int32_t narrow_convert(zav::Transcoder*, const void* input, std::int32_t length, void* output,
                            std::int32_t capacity, std::int32_t* written) {
  const auto* in = static_cast<const char16_t*>(input);
  auto* out = static_cast<char*>(output);
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < length && n < capacity; ++i) out[n++] = in[i] < 0x80 ? static_cast<char>(in[i]) : '?';
  if (written) *written = n;
  return 0;
}
std::int32_t wide_convert(zav::Transcoder*, const void* input, std::int32_t length, void* output, std::int32_t capacity,
                          std::int32_t* written) {
  const auto* in = static_cast<const unsigned char*>(input);
  auto* out = static_cast<char16_t*>(output);
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < length && n < capacity; ++i) out[n++] = in[i];
  if (written) *written = n;
  return 0;
}
void no_release(zav::Transcoder*) {}
zav::Transcoder narrow_transcoder{&narrow_convert, &no_release};
zav::Transcoder wide_transcoder{&wide_convert, &no_release};

void release_engine(zav::HostExtension*) {}
std::int32_t initialize_engine(zav::FormatEngine*, void* context) { return context == &format_context_token ? 0 : 1; }
zav::Transcoder* output_transcoder(zav::FormatEngine*, const std::uint8_t*) { return &narrow_transcoder; }
zav::Transcoder* input_transcoder(zav::FormatEngine*, const std::uint8_t*) { return &wide_transcoder; }
zav::FormatEngine engine{{&release_engine}, &initialize_engine, &output_transcoder, &input_transcoder};


// --- vqeaa ---------------------------------------------------------------

struct Table {
  zav::AssociativeTable head;
  std::int32_t value_size;
  std::map<std::string, std::vector<unsigned char>> entries;
};

std::int32_t table_insert(zav::AssociativeTable* t, const void* value, const void* key, std::int32_t key_length) {
  auto* table = reinterpret_cast<Table*>(t);
  ZAV_ASSERT(table->value_size > 0 && key_length >= 0);  // create_table refuses other sizes
  const auto* v = static_cast<const unsigned char*>(value);
  table->entries[std::string(static_cast<const char*>(key), static_cast<std::size_t>(key_length))] =
      std::vector<unsigned char>(v, v + table->value_size);
  return 0;
}
std::int32_t table_lookup(zav::AssociativeTable* t, const void* key, std::int32_t key_length, void** value) {
  auto* table = reinterpret_cast<Table*>(t);
  auto it = table->entries.find(std::string(static_cast<const char*>(key), static_cast<std::size_t>(key_length)));
  if (it == table->entries.end()) return 1;
  if (value) *value = it->second.data();
  return 0;
}
void table_destroy(zav::AssociativeTable* t) { delete reinterpret_cast<Table*>(t); }
const zav::AssociativeTableOperations table_operations{&table_insert, &table_lookup, &table_destroy};

zav::AssociativeTable* create_table(zav::AssociativeTableExtension*, const zav::AssociativeTableAttributes* attributes,
                                    std::int32_t, std::int32_t) {
  if (!attributes || attributes->value_size <= 0) return nullptr;
  auto* t = new Table{{&table_operations}, attributes->value_size, {}};
  return &t->head;
}
void release_tables(zav::HostExtension*) {}
zav::AssociativeTableExtension tables{{&release_tables}, &create_table};

const ServiceRegistrar registrar([] {
  install<service::host_get_format_context>(&get_format_context_entry);
  install<service::host_acquire_variable_format>(&acquire_variable_format_entry);
  install<service::host_release_format>(&release_format_entry);
  register_kernel_extension(u"vqefmt", &engine.head);
  register_kernel_extension(u"vqeaa", &tables.head);
  add_step_hook({"format objects", nullptr, [](const StepRequest&, StepResult&) { step_formats().clear(); }});
});

}  // namespace

}  // namespace platform
