// Test harness for the host statement parser: a descriptor over the
// module's generated grammar tables, a data set of known variables, a log
// that keeps every message with its catalogue text filled in, and a parse
// of a step's text into a ParseResult.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parser/dataset_variables.h"
#include "parser/grammar_view.h"
#include "parser/parse_result.h"
#include "parser/parser_messages.h"
#include "parser/host_statement_parser.h"
#include "zav/parse_records.h"

namespace parser_test {

// The module's descriptor: the template with the generated tables.
zav::GrammarDescriptor module_descriptor();

struct LoggedMessage {
  int catalog;
  int number;
  std::vector<std::string> args;
  std::string text;  // as the user reads it
};

class RecordingLog final : public platform::parser::ParserLog {
 public:
  void message(int catalog, int number, const std::vector<std::string>& args) override;
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<LoggedMessage> messages;
  std::vector<std::string> lines;
  // Every message and line in order, one per line.
  std::string all;
};

// A source of in-memory data sets; the first one added is the default.
class MemorySource final : public platform::parser::DatasetSource {
 public:
  void add(const std::string& name, platform::parser::MemoryVariables variables);
  platform::Result<platform::parser::OpenedDataset> open(const std::string& name, const std::string& options) override;
  bool default_dataset(platform::parser::OpenedDataset& out) override;

 private:
  std::map<std::string, std::unique_ptr<platform::parser::MemoryVariables>> sets_;
  std::string default_;
};

// The test data set "scores": numeric x1..x5, y, w, f, a, b, c, d, L, U,
// DATA, TEST, ALPHA, z10; character name, grp, t1, t2; in that order.
platform::parser::MemoryVariables scores_variables();

// Variable number of `name` in scores_variables().
int var(const std::string& name);

struct Parsed {
  MemorySource source;  // the data sets the result's handles point into
  std::unique_ptr<platform::parser::ParseResult> result;
  RecordingLog log;
  platform::parser::RepairWork work;  // what its syntax errors cost the parser
};

// Parses `text` (a whole step, from the procedure statement on) against the
// data sets "scores" (default) and "other".
std::unique_ptr<Parsed> parse(const std::string& text, platform::parser::ParserSettings settings = {});

}  // namespace parser_test
