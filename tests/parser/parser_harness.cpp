// Test harness for the host statement parser (see parser_harness.h).
#include "parser_harness.h"

#include <cctype>

#include "grammar_tables.h"
#include "host_api.h"

namespace parser_test {

using namespace platform::parser;

// Gives the parser tests a grammar, data sets held in memory and a log they can read back, so that
// step text can be parsed by a plain call. parse() joins these: it fills the MemorySource inside a
// new Parsed, runs StatementParser against that source and the log beside it, and returns the
// whole bundle. var() takes its index from the same scores_variables() that parse() registers, so
// expected numbers and parsed numbers share one variable order.
zav::GrammarDescriptor module_descriptor() {
  namespace t = zav::grammar_tables;
  zav::GrammarDescriptor d = zav::kGrammarTemplate;
  d.rhs_words = t::rhs_words;
  d.production_offsets = t::production_offsets;
  d.production_lhs = t::production_lhs;
  d.parse_table = t::parse_table;
  d.row_bases = t::row_bases;
  d.action_codes = t::action_codes;
  d.action_arg_offsets = t::action_arg_offsets;
  d.action_args = t::action_args;
  d.token_texts = t::token_texts;
  d.token_text_offsets = t::token_text_offsets;
  d.token_numbers = t::token_numbers;
  d.delete_costs = t::delete_costs;
  d.insert_costs = t::insert_costs;
  d.cheapest_string_offsets = t::cheapest_string_offsets;
  d.cheapest_strings = t::cheapest_strings;
  return d;
}

void RecordingLog::message(int catalog, int number, const std::vector<std::string>& args) {
  // The host's catalogue text with %1..%9 replaced by the arguments.
  const std::string format = platform::message_text(catalog, number);
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && std::isdigit(static_cast<unsigned char>(format[i + 1]))) {
      // '1' maps to index 0. For %0 the subtraction gives -1, which wraps to a huge index, so it
      // becomes empty text just as a number beyond the arguments does.
      const std::size_t k = static_cast<std::size_t>(format[i + 1] - '1');
      text += k < args.size() ? args[k] : std::string();
      // Steps over the digit too. Only one digit counts: %12 is argument 1 followed by a literal
      // 2.
      ++i;
    } else {
      text += format[i];
    }
  }
  const platform::CatalogMessage* m = platform::find_message(catalog, number);
  const std::string severity = m != nullptr ? platform::severity_name(m->severity) : "?";
  messages.push_back({catalog, number, args, text});
  all += severity + ": " + text + "\n";
}

void MemorySource::add(const std::string& name, MemoryVariables variables) {
  std::string key;
  for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The first key added stays the default, even if that name is added again later.
  if (default_.empty()) default_ = key;
  // Adding a name twice destroys the earlier variables, and with them whatever an OpenedDataset
  // from open() still points to.
  sets_[key] = std::make_unique<MemoryVariables>(std::move(variables));
}

platform::Result<OpenedDataset> MemorySource::open(const std::string& name, const std::string& options) {
  std::string key;
  for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Options are refused before the name is looked up, so an unknown name with options gets this
  // message.
  if (!options.empty()) return platform::Failure{"data set options are not supported."};
  const auto it = sets_.find(key);
  if (it == sets_.end()) return platform::Failure{"it does not exist."};
  OpenedDataset out;
  // Both pointers refer to the object owned by sets_; they are good only while this source lives
  // and the entry is not replaced.
  out.handle = static_cast<DatasetVariables*>(it->second.get());
  out.variables = it->second.get();
  out.name = key;
  return out;
}

bool MemorySource::default_dataset(OpenedDataset& out) {
  if (default_.empty()) return false;
  platform::Result<OpenedDataset> opened = open(default_, "");
  if (!opened) return false;
  // out is written only on success; a caller that gets false keeps what it had.
  out = opened.take();
  return true;
}

MemoryVariables scores_variables() {
  MemoryVariables v;
  for (const char* n : {"x1", "x2", "x3", "x4", "x5", "y", "w", "f", "a", "b", "c", "d", "L", "U", "DATA", "TEST",
                        "ALPHA", "z10"})
    v.add(n, VariableType::kNumeric);
  for (const char* n : {"name", "grp", "t1", "t2"}) v.add(n, VariableType::kCharacter);
  return v;
}

int var(const std::string& name) {
  const MemoryVariables v = scores_variables();
  for (int i = 0; i < v.variable_count(); ++i)
    if (same_name(v.variable_name(i), name)) return i;
  // Not an index the loop can return, so a misspelt name in a test cannot pass for a real
  // variable; x2, for instance, is 1.
  return -100;
}

std::unique_ptr<Parsed> parse(const std::string& text, ParserSettings settings) {
  // Built on the first call and kept for later ones. It must come before grammar, which is
  // constructed from its address.
  static const zav::GrammarDescriptor descriptor = module_descriptor();
  static const GrammarView grammar(&descriptor);
  auto out = std::make_unique<Parsed>();
  out->result = std::make_unique<ParseResult>();
  MemorySource& source = out->source;
  // Added first, which makes it the data set used when the text names none.
  source.add("scores", scores_variables());
  MemoryVariables other;
  other.add("q", VariableType::kNumeric);
  other.add("r", VariableType::kCharacter);
  source.add("other", std::move(other));
  StatementParser parser(grammar, &source, out->log, settings);
  parser.parse(text, *out->result);
  out->work = parser.repair_work();
  return out;
}

}  // namespace parser_test
