// The host's table templates, read once from the embedded
// platform/catalogs/table_templates.txt (see its head for the form), line
// by line without a stream (core/text_lines.h): memory running out while
// they are read goes on to the caller as std::bad_alloc, never a part of
// the templates kept as the whole.
#include "output/table_templates.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text_lines.h"
#include "host_api.h"

namespace platform::output {

namespace {

// One block of the file: the templates it names and what it says of their columns.
struct TemplateBlock {
  std::string name;     // a template's name, or a family's first characters
  bool family = false;  // the name ended in "*"
  std::map<std::string, NumberFormat, std::less<>> formats;
  std::set<std::string, std::less<>> hidden;

  bool matches(std::string_view template_name) const {
    return family ? template_name.substr(0, name.size()) == name : template_name == name;
  }
};

// A line that is not of the file's form stops the host at start: the file is
// part of the build, so such a line is a fault of the build, not of a run.
[[noreturn]] void bad_line(const std::string& line) {
  std::fprintf(stderr, "host: table_templates.txt: bad line \"%s\"\n", line.c_str());
  std::abort();
}

// The blocks, those naming one template before the families, so that the
// first block that matches and speaks of a column is the one that holds.
std::vector<TemplateBlock> read_blocks() {
  std::vector<TemplateBlock> exact, families;
  std::vector<TemplateBlock>* current = nullptr;
  for_each_line(platform::embedded_table_templates_text(), [&](std::string_view text) {
    if (text.empty() || text[0] == '#') return;
    const std::string line(text);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab + 1 == line.size()) bad_line(line);
    const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "template") {
      TemplateBlock block;
      block.family = value.back() == '*';
      block.name = block.family ? value.substr(0, value.size() - 1) : value;
      current = block.family ? &families : &exact;
      current->push_back(std::move(block));
    } else if (!current) {
      bad_line(line);
    } else if (key == "hide") {
      // Names parted by blanks.
      for (size_t at = value.find_first_not_of(" \t"); at != std::string::npos;) {
        const size_t end = value.find_first_of(" \t", at);
        current->back().hidden.insert(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : value.find_first_not_of(" \t", end);
      }
    } else if (const auto format = NumberFormat::parse(value)) {
      current->back().formats[key] = *format;
    } else {
      bad_line(line);
    }
  });
  exact.insert(exact.end(), std::make_move_iterator(families.begin()), std::make_move_iterator(families.end()));
  return exact;
}

const std::vector<TemplateBlock>& blocks() {
  static const std::vector<TemplateBlock> all = read_blocks();
  return all;
}

}  // namespace

void load_table_templates() { blocks(); }

const NumberFormat* template_column_format(std::string_view template_name, std::string_view column) {
  for (const TemplateBlock& block : blocks()) {
    if (!block.matches(template_name)) continue;
    const auto found = block.formats.find(column);
    if (found != block.formats.end()) return &found->second;
  }
  return nullptr;
}

bool template_hides(std::string_view template_name, std::string_view column) {
  for (const TemplateBlock& block : blocks())
    if (block.matches(template_name) && block.hidden.count(column)) return true;
  return false;
}

}  // namespace platform::output
