// Host settings and system options (OPTIONS statements and --option), the
// services that read them, and the small general services of vectors 0, 1
// and 30 that need no other part of the host: name comparison, upcasing,
// name normalisation and the step start-up calls (function handles:
// platform/kernel/function_handles.cpp).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

std::map<std::string, std::string>& options() {
  static std::map<std::string, std::string> o;
  return o;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

void set_option(std::string_view name, std::string_view value) { options()[upper(name)] = std::string(value); }

const std::string* get_option(std::string_view name) {
  auto it = options().find(upper(name));
  return it == options().end() ? nullptr : &it->second;
}

void clear_options() { options().clear(); }

namespace {
// The system options and settings that the module and its libraries read.
constexpr const char* kKnownOptions[] = {"CPUCOUNT", "DEBUG", "THREADS", "VALIDVARNAME", "_TESTTHREAD"};
}  // namespace

bool is_known_option(std::string_view name) {
  const std::string u = upper(name);
  for (const char* known : kKnownOptions)
    if (u == known) return true;
  return false;
}

void set_system_option(std::string_view name, std::string_view value) {
  if (!is_known_option(name)) {
    const std::string shown = upper(name);
    log_catalog_message(zav::CATALOG_HOST, HOST_MSG_UNKNOWN_OPTION, shown.c_str());
  }
  set_option(name, value);
}

namespace {

const char* get_setting_entry(const char* name, std::int32_t* length) {
  const std::string* v = name ? get_option(name) : nullptr;
  if (length) *length = v ? static_cast<std::int32_t>(v->size()) : 0;
  return v ? v->c_str() : nullptr;
}

std::int32_t option_text_entry(const char* name, std::int32_t name_length, std::int32_t, std::int32_t, std::int32_t,
                               const char** text, std::int32_t* length, std::int32_t, void*) {
  const std::string_view n(name, static_cast<std::size_t>(std::max(name_length, 0)));
  const std::string* v = get_option(n);
  const char* fallback = v ? nullptr : system_option_default(n);
  if (!v && !fallback) return 1;
  *text = v ? v->c_str() : fallback;
  *length = static_cast<std::int32_t>(v ? v->size() : std::strlen(fallback));
  return 0;
}

std::int32_t option_number_entry(const char* name, std::int32_t name_length, std::int32_t, std::int32_t,
                                 std::int32_t, double* value, std::int32_t, std::int32_t) {
  const std::string_view n(name, static_cast<std::size_t>(std::max(name_length, 0)));
  const std::string* v = get_option(n);
  const char* text = v ? v->c_str() : system_option_default(n);
  if (!text) return 1;
  char* end = nullptr;
  const FpTrapsMasked quiet;  // a value such as 1e999 must not trap inside the step
  const double d = std::strtod(text, &end);
  if (end == text || *end != '\0') return 1;
  *value = d;
  return 0;
}

std::int32_t compare_names_entry(const char* text, const char* literal, std::int32_t length) {
  return length <= 0 ? 0 : std::memcmp(text, literal, static_cast<std::size_t>(length)) == 0 ? 0 : 1;
}

void upcase_entry(const char* source, std::int32_t length, char* destination, zav::EncodingService*) {
  for (std::int32_t i = 0; i < length; ++i) {
    destination[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[i])));
  }
}

// Normalises a generated name in place: letters, digits and underscores,
// not starting with a digit. Trailing blanks are the padding of a
// blank-padded field and stay as they are.
void make_valid_name_entry(void*, char* name, std::int32_t length) {
  while (length > 0 && name[length - 1] == ' ') --length;
  for (std::int32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!(std::isalnum(c) || c == '_')) name[i] = '_';
  }
  if (length > 0 && std::isdigit(static_cast<unsigned char>(name[0]))) name[0] = '_';
}

std::int32_t math_error_entry(void*) { return 0; }

void step_start_entry(void*) {}
void step_register_entry(void*, void**) {}
std::int64_t step_value_entry(std::int32_t) { return 0; }
// The host modules a module may ask for by their blank-padded 8-character
// name: only the data-set copy module, which this host's own observation
// writers stand for. Any other name, or another request code, is refused.
std::int32_t require_module_entry(std::int32_t code, const char* name, std::int32_t) {
  constexpr std::int32_t kLoadModule = 0x70126;
  constexpr char kCopyModule[] = "ZAVZCPY ";
  if (code == kLoadModule && name && std::memcmp(name, kCopyModule, 8) == 0) return 0;
  return -1;
}

const ServiceRegistrar registrar([] {
  install<service::host_get_setting>(&get_setting_entry);
  install<service::host_get_option_text>(&option_text_entry);
  install<service::host_get_option_number>(&option_number_entry);
  install<service::host_compare_names>(&compare_names_entry);
  install<service::host_upcase_text>(&upcase_entry);
  install<service::host_make_valid_name>(&make_valid_name_entry);
  install<service::host_math_error>(&math_error_entry);
  install<service::host_step_start>(&step_start_entry);
  install<service::host_step_register>(&step_register_entry);
  install<service::host_step_value_a>(&step_value_entry);
  install<service::host_step_value_b>(&step_value_entry);
  install<service::host_step_value_c>(&step_value_entry);
  install<service::host_require_module>(&require_module_entry);
});

}  // namespace

}  // namespace platform
