// System options and step symbols that the modelling library reads:
// THREADS, CPUCOUNT and VALIDVARNAME have host defaults (threads on, the
// machine's CPU count, V7 names) that OPTIONS statements override; the step
// symbols ("_testthread", "_testthreadzlev", ...) are the settings of the same
// name, read as numbers. The symbol table handle is the step context itself.
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

const char* system_option_default(std::string_view name) {
  static const std::string cpus = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  std::string n(name);
  for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (n == "THREADS") return "1";
  if (n == "CPUCOUNT") return cpus.c_str();
  if (n == "VALIDVARNAME") return "V7";
  return nullptr;
}

namespace {

void* get_symbol_table_entry(void* context_handle) { return context_handle ? context_handle : host_step_context(); }

// A numeric symbol: 0 with the value, or -1 when it is not set or not a
// number. Names are matched without letter case, over their given length.
std::int32_t symbol_lookup_entry(void* table, const char* name, std::int32_t length, double* value, std::int32_t,
                                 std::int32_t) {
  if (!table || !name || length <= 0 || !value) return -1;
  const std::string* text = get_option(std::string_view(name, static_cast<std::size_t>(length)));
  if (!text) return -1;
  char* end = nullptr;
  const double d = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || *end != '\0') return -1;
  *value = d;
  return 0;
}

const ServiceRegistrar registrar([] {
  install<service::host_get_symbol_table>(&get_symbol_table_entry);
  install<service::host_symbol_lookup>(&symbol_lookup_entry);
});

}  // namespace

}  // namespace platform
