// The host log: every message as NOTE, WARNING or ERROR with its catalogue
// text, recorded per step (and between steps in the session log) and echoed
// to standard error when echo is on. Also the log and buffer services of
// vector 30 and the internal-error report of vector 197.
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "core/host_internal.h"
#include "core/shown_text.h"
#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

struct LogState {
  bool echo = false;
  bool in_step = false;
  std::vector<LogEntry> step;
  std::vector<LogEntry> session;
  std::string line;  // the line being assembled by the put services
  std::vector<platform::data::ByValue> (*by_group_source)() = nullptr;
  std::vector<void (*)(const LogEntry&)> listeners;
};

LogState& state() {
  static LogState s;
  return s;
}

Severity log_severity(std::int32_t catalog, std::int32_t number) {
  const CatalogMessage* m = find_message(catalog, number);
  if (!m) return Severity::Error;
  return m->severity == Severity::Text ? Severity::Note : m->severity;
}

// How the echo names the BY group of an ERROR or WARNING, after the
// message's text:
// " (BY group site=South)", values shown as outside text is in messages.
std::string by_group_suffix(const std::vector<platform::data::ByValue>& by) {
  std::string line = " (BY group ";
  const size_t first = line.size();
  for (const platform::data::ByValue& b : by) {
    if (line.size() > first) line += ' ';
    line += shown_text(b.name);
    line += '=';
    line += shown_text(b.formatted);
  }
  line += ')';
  return line;
}

}  // namespace

void log_entry(const LogEntry& given) {
  LogState& s = state();
  LogEntry entry = given;
  // Naming the group is worth no failure of the message itself: when memory
  // runs out here (a memory ERROR being logged), the entry goes without it.
  try {
    if (s.in_step && entry.by.empty() && s.by_group_source) entry.by = s.by_group_source();
  } catch (const std::bad_alloc&) {
    entry.by.clear();
  }
  if (s.echo) {
    if (entry.catalog == 0 && entry.severity == Severity::Note) {
      std::fprintf(stderr, "%s\n", entry.text.c_str());
    } else {
      std::string group;
      try {
        if ((entry.severity == Severity::Error || entry.severity == Severity::Warning) && !entry.by.empty()) group = by_group_suffix(entry.by);
      } catch (const std::bad_alloc&) {
        // the ERROR's own text is echoed all the same
      }
      std::fprintf(stderr, "%s: %s%s\n", severity_name(entry.severity), entry.text.c_str(), group.c_str());
    }
  }
  std::vector<LogEntry>& log = s.in_step ? s.step : s.session;
  log.push_back(std::move(entry));
  if (s.in_step) {
    const LogEntry& logged = log.back();  // listeners log nothing themselves
    for (void (*listener)(const LogEntry&) : s.listeners) {
      try {
        listener(logged);
      } catch (const std::bad_alloc&) {
        // the message stands; what a listener makes of it is given up
      }
    }
  }
}

void set_log_by_group_source(std::vector<platform::data::ByValue> (*source)()) { state().by_group_source = source; }

void add_log_listener(void (*listener)(const LogEntry& entry)) { state().listeners.push_back(listener); }

void log_catalog_message(std::int32_t catalog, std::int32_t number, ...) {
  va_list args;
  va_start(args, number);
  std::string text = format_message(catalog, number, args);
  va_end(args);
  const bool known = find_message(catalog, number) != nullptr;
  log_entry({known ? catalog : zav::CATALOG_HOST, known ? number : HOST_MSG_UNKNOWN_MESSAGE,
             log_severity(catalog, number), text});
}

void set_log_echo(bool on) { state().echo = on; }

std::vector<LogEntry> take_session_log() {
  std::vector<LogEntry> out;
  out.swap(state().session);
  return out;
}

void begin_step_log() {
  LogState& s = state();
  ZAV_ASSERT(!s.in_step);  // steps do not nest
  s.in_step = true;
  s.step.clear();
  s.line.clear();
}

std::vector<LogEntry> end_step_log() {
  LogState& s = state();
  ZAV_ASSERT(s.in_step);
  if (!s.line.empty()) log_entry({0, 0, Severity::Note, s.line});
  s.line.clear();
  s.in_step = false;
  std::vector<LogEntry> out;
  out.swap(s.step);
  return out;
}

namespace {

void log_message_entry(std::int32_t catalog, std::int32_t number, ...) {
  ServiceGuard guard;
  va_list args;
  va_start(args, number);
  std::string text = format_message(catalog, number, args);
  va_end(args);
  log_entry({catalog, number, log_severity(catalog, number), text});
  guard.leave();
}

void log_printf_entry(const char* format, ...) {
  ServiceGuard guard;
  va_list args;
  va_start(args, format);
  std::string text = format_host_text(format, -1, args);
  va_end(args);
  log_entry({0, 0, Severity::Note, text});
  guard.leave();
}

void internal_error_entry(const char* format, ...) {
  ServiceGuard guard;
  va_list args;
  va_start(args, format);
  std::string text = format_host_text(format, -1, args);
  va_end(args);
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_INTERNAL_ERROR, text.c_str());
  guard.leave();
}

void log_status_entry(std::int32_t, std::int32_t status) {
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_STATUS, status);
}

// Copies text into buffer without a terminator, at most capacity bytes;
// returns the length copied.
std::int32_t copy_out(char* buffer, std::int32_t capacity, const std::string& text) {
  if (!buffer || capacity <= 0) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity)));
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  return n;
}

std::int32_t message_to_buffer_entry(char* buffer, std::int32_t capacity, std::int32_t catalog,
                                     std::int32_t number, ...) {
  ServiceGuard guard;
  va_list args;
  va_start(args, number);
  std::string text = format_message(catalog, number, args);
  va_end(args);
  const std::int32_t n = copy_out(buffer, capacity, text);
  guard.leave();
  return n;
}

// The services taking "..." open their ServiceGuard themselves.

// Bounded like snprintf: at most size - 1 characters and a terminator;
// returns the length written.
// A format without floating-point conversions (a column name such as
// "Y%d", made for every analysis of every BY group) is answered without
// the guard: nothing in it computes in floating point.
std::int32_t format_to_buffer_entry(char* buffer, std::int32_t size, const char* format, ...) {
  const bool floating = formats_floating(format, -1);
  std::optional<ServiceGuard> guard;
  if (floating) guard.emplace();
  va_list args;
  va_start(args, format);
  std::string text = floating ? format_host_text(format, -1, args) : format_integer_text(format, -1, args);
  va_end(args);
  std::int32_t n = 0;
  if (buffer && size > 0) {
    n = copy_out(buffer, size - 1, text);
    buffer[n] = '\0';
  }
  if (guard) guard->leave();
  return n;
}

void put_text_entry(std::int32_t, const char* text, std::int32_t length, std::int32_t) {
  if (text && length > 0) state().line.append(text, static_cast<std::size_t>(length));
}

void put_repeated_entry(std::int32_t, const char* text, std::int32_t length, std::int32_t count, std::int32_t) {
  for (std::int32_t i = 0; i < count; ++i) put_text_entry(0, text, length, 0);
}

void put_integer_entry(std::int32_t, std::int32_t value, std::int32_t width, std::int32_t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*d", width < 0 ? -width : width, value);
  state().line += buffer;
}

void end_line_entry(std::int32_t) {
  LogState& s = state();
  log_entry({0, 0, Severity::Note, s.line});
  s.line.clear();
}

void line_control_entry(std::int32_t, std::int32_t) {}

const ServiceRegistrar registrar([] {
  install_self_guarded<service::host_log_message>(&log_message_entry);
  install_self_guarded<service::host_log_printf>(&log_printf_entry);
  install_self_guarded<service::host_internal_error>(&internal_error_entry);
  install<service::host_log_status>(&log_status_entry);
  install_self_guarded<service::host_message_to_buffer>(&message_to_buffer_entry);
  install_self_guarded<service::host_format_to_buffer>(&format_to_buffer_entry);
  install<service::host_log_put_text>(&put_text_entry);
  install<service::host_log_put_repeated>(&put_repeated_entry);
  install<service::host_log_put_integer>(&put_integer_entry);
  install<service::host_log_end_line>(&end_line_entry);
  install<service::host_log_line_control>(&line_control_entry);
});

}  // namespace

}  // namespace platform
