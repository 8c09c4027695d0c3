// The host's message catalogues: every file of platform/catalogs (embedded at
// build time), parsed into one table keyed by (catalogue, number), each
// message with its severity and argument signature. The same table serves
// the log and the text services, so a message reads the same everywhere.
#include <cstdio>
#include <string_view>

#include "core/host_internal.h"
#include "core/text_lines.h"
#include "host_api.h"

namespace platform {

// The bytes come with their size, so nothing here relies on a terminator after them. An array of
// these ends with an entry whose name is null, which is where catalogs() stops.
struct EmbeddedCatalog {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const EmbeddedCatalog embedded_catalogs[];
// Entry 0 is read without a look at its name, so the array needs at least one entry.
extern const EmbeddedCatalog embedded_table_templates[];

namespace {

// The match is exact, case included; on an unknown word *out keeps its value.
bool parse_severity(const std::string& s, Severity* out) {
  if (s == "NOTE") *out = Severity::Note;
  else if (s == "WARNING") *out = Severity::Warning;
  else if (s == "ERROR") *out = Severity::Error;
  else if (s == "TEXT") *out = Severity::Text;
  else return false;
  return true;
}

// Splits line at tabs into at most parts fields (the last takes the rest).
std::vector<std::string> split_tabs(const std::string& line, std::size_t parts) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Stops one field short of parts, so tabs beyond that stay in the last field: "a", "b", "c"
  // joined by tabs and split with parts 2 give "a" and "b<tab>c". An empty line gives one empty
  // field.
  while (fields.size() + 1 < parts) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The highest %N placeholder of text (0 when none).
int highest_placeholder(const std::string& text) {
  int high = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // One digit counts, as in format_catalog_message: "%12" is placeholder 1 followed by the
    // character 2, and "%0" is plain text.
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') high = std::max(high, text[i + 1] - '0');
  }
  return high;
}

// One argument read by its kind and appended as text.
void append_argument(std::string& out, char kind, va_list& args) {
  // args is taken by reference so that each call goes on where the last one stopped. The kind must
  // match what the caller passed, or this argument and those after it are misread.
  switch (kind) {
    case 'n': {
      // This kind takes two arguments, the length first and then the characters, which therefore
      // need no terminator.
      const int len = va_arg(args, int);
      const char* chars = va_arg(args, const char*);
      if (chars && len > 0) out.append(chars, static_cast<std::size_t>(len));
      break;
    }
    case 's': {
      const char* s = va_arg(args, const char*);
      if (s) out += s;
      break;
    }
    case 'i':
      out += std::to_string(va_arg(args, int));
      break;
    case 'd': {
      FpTrapsMasked masked;
      char buffer[64];
      // %g keeps six significant digits: 1234567.0 becomes 1.23457e+06.
      std::snprintf(buffer, sizeof buffer, "%g", va_arg(args, double));
      out += buffer;
      break;
    }
    case 'k':
      out += text_or_empty(va_arg(args, zav::TextHandle));
      break;
    default:
      break;
  }
}

}  // namespace

const char* severity_name(Severity s) {
  switch (s) {
    case Severity::Note: return "NOTE";
    case Severity::Warning: return "WARNING";
    case Severity::Error: return "ERROR";
    case Severity::Text: return "TEXT";
  }
  return "NOTE";
}

// A bad line adds an entry to errors and is skipped; the lines after it are still read.
CatalogSet parse_catalogs(const std::vector<std::pair<std::string, std::string>>& files) {
  CatalogSet set;
  for (const auto& [name, contents] : files) {
    int line_number = 0;
    for_each_line(contents, [&](std::string_view text) {
      // Counted before blank and comment lines are skipped, so that the number reported is the
      // line's place in the file.
      ++line_number;
      std::string line(text);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') return;
      const std::string where = name + ":" + std::to_string(line_number);
      // A sixth field, the module's identifier of the message, is not the host's.
      const std::vector<std::string> f = split_tabs(line, 6);
      CatalogMessage m;
      char* end = nullptr;
      if (f.size() != 5 && f.size() != 6) {
        set.errors.push_back(where + ": expected 5 tab-separated fields");
        return;
      }
      m.catalog = static_cast<std::int32_t>(std::strtol(f[0].c_str(), &end, 10));
      // The end pointer must reach the terminator, which refuses "12x". The test for empty is
      // needed too: strtol reads an empty field as 0 and leaves end at its terminator.
      const bool catalog_ok = !f[0].empty() && *end == '\0';
      m.number = static_cast<std::int32_t>(std::strtol(f[1].c_str(), &end, 10));
      const bool number_ok = !f[1].empty() && *end == '\0';
      if (!catalog_ok || !number_ok) {
        set.errors.push_back(where + ": catalogue and number must be integers");
        return;
      }
      if (!parse_severity(f[2], &m.severity)) {
        set.errors.push_back(where + ": unknown severity " + f[2]);
        return;
      }
      m.args = f[3] == "-" ? std::string() : f[3];
      if (m.args.find_first_not_of("nsidk") != std::string::npos) {
        set.errors.push_back(where + ": unknown argument kind in " + f[3]);
        return;
      }
      m.text = f[4];
      // Compares with the number of kinds, not of C arguments: "ns" allows %1 and %2, though the
      // caller passes three values.
      if (highest_placeholder(m.text) > static_cast<int>(m.args.size())) {
        set.errors.push_back(where + ": text refers to more arguments than " + f[3]);
        return;
      }
      m.file = name;
      const auto key = std::make_pair(m.catalog, m.number);
      auto it = set.messages.find(key);
      // The same message may stand in several files if text, arguments and severity agree. The
      // first entry stays either way; a differing one is reported as an error.
      if (it != set.messages.end()) {
        if (it->second.text != m.text || it->second.args != m.args || it->second.severity != m.severity) {
          set.errors.push_back(where + ": message (" + f[0] + ", " + f[1] + ") differs from its entry in " +
                               it->second.file);
        }
        return;
      }
      set.messages.emplace(key, std::move(m));
    });
  }
  return set;
}

std::string_view embedded_table_templates_text() {
  const EmbeddedCatalog& file = embedded_table_templates[0];
  return {reinterpret_cast<const char*>(file.data), file.size};
}

const CatalogSet& catalogs() {
  // Parsed once, at the first call, and never changed after, so the pointers find_message gives
  // out stay good. Errors go to standard error and the messages that parsed are still served.
  static const CatalogSet set = [] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const EmbeddedCatalog* c = embedded_catalogs; c->name; ++c) {
      files.emplace_back(c->name, std::string(reinterpret_cast<const char*>(c->data), c->size));
    }
    CatalogSet parsed = parse_catalogs(files);
    for (const std::string& e : parsed.errors) std::fprintf(stderr, "host: catalogue error: %s\n", e.c_str());
    return parsed;
  }();
  return set;
}

const CatalogMessage* find_message(std::int32_t catalog, std::int32_t number) {
  const auto& m = catalogs().messages;
  auto it = m.find({catalog, number});
  return it == m.end() ? nullptr : &it->second;
}

// Substitutes the arguments (read by signature, in order) into the text.
std::string format_message(std::int32_t catalog, std::int32_t number, va_list args) {
  const CatalogMessage* m = find_message(catalog, number);
  if (!m) {
    return "Message " + std::to_string(number) + " of catalogue " + std::to_string(catalog) +
           " is not in the host's catalogues.";
  }
  return format_catalog_message(*m, args);
}

std::string format_catalog_message(const CatalogMessage& message, va_list args) {
  const CatalogMessage* m = &message;
  std::vector<std::string> values;
  va_list copy;
  // Reading goes through a copy, so the caller's list is not moved on. All values are read before
  // the text is walked, because the text may name them out of order, twice or not at all.
  va_copy(copy, args);
  for (char kind : m->args) {
    values.emplace_back();
    append_argument(values.back(), kind, copy);
  }
  va_end(copy);
  std::string out;
  for (std::size_t i = 0; i < m->text.size(); ++i) {
    const char c = m->text[i];
    // With the values "a" and "b", "%2 then %1" gives "b then a". A % without a digit from 1 to 9
    // after it is copied as it is, and a value put in is not searched for placeholders again.
    if (c == '%' && i + 1 < m->text.size() && m->text[i + 1] >= '1' && m->text[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(m->text[i + 1] - '1');
      if (index < values.size()) out += values[index];
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The text comes back with its placeholders still in it, as no arguments are taken.
std::string message_text(std::int32_t catalog, std::int32_t number) {
  const CatalogMessage* m = find_message(catalog, number);
  if (!m) {
    return "Message " + std::to_string(number) + " of catalogue " + std::to_string(catalog) +
           " is not in the host's catalogues.";
  }
  return m->text;
}

}  // namespace platform
