// The statement parser's host services: host_run_parser parses the running
// step's statements with the module's grammar into a ParseResult owned by
// the step, and leaves the block and the status in the step's ParseState.
#include "parser/parser_service.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_api.h"
#include "parser/grammar_view.h"
#include "parser/host_datasets.h"
#include "parser/parser_messages.h"
#include "parser/host_statement_parser.h"

namespace platform::parser {
namespace {

// Where the parse record keeps the address of its ParseResult: bytes of
// the host's own area, never read by the module.
constexpr std::size_t kResultLink = 0x20;

struct ServiceState {
  HostDatasetSource host_source;
  DatasetSource* source = &host_source;
  std::vector<std::unique_ptr<ParseResult>> results;  // the running step's
};

ServiceState& state() {
  static ServiceState s;
  return s;
}

// The parser's log: catalogue messages and free lines of the step's log.
class HostLog final : public ParserLog {
 public:
  void message(int catalog, int number, const std::vector<std::string>& args) override {
    const auto a = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : ""; };
    platform::log_catalog_message(catalog, number, a(0), a(1), a(2), a(3));
  }
  void line(std::string_view text) override {
    platform::log_entry({0, 0, platform::Severity::Text, std::string(text)});
  }
};

// Marks the grammar's call-backs: the host never calls them back.
void parser_callback_entry() {}

void parser_debug_entry(std::int32_t, std::int32_t, std::int32_t, void*) {}

const platform::ServiceRegistrar registrar([] {
  using namespace platform;
  install<service::host_run_parser>(&run_parser_entry);
  install<service::host_create_parser_handle>(&create_parser_handle_entry);
  install<service::host_parser_callback_a>(&parser_callback_entry);
  install<service::host_parser_callback_b>(&parser_callback_entry);
  install<service::host_parser_debug>(&parser_debug_entry);
  add_step_hook({"parser", nullptr, [](const StepRequest&, StepResult&) {
                   state().results.clear();
                   state().host_source.end_step();
                 }});
});

}  // namespace

void set_dataset_source(DatasetSource* source) {
  state().source = source != nullptr ? source : &state().host_source;
}

const ParseResult* parse_result_of(const zav::ParseState* parse_state) {
  if (parse_state == nullptr) return nullptr;
  const ParseResult* result = nullptr;
  std::memcpy(&result, reinterpret_cast<const std::uint8_t*>(parse_state) + kResultLink, sizeof result);
  for (const auto& r : state().results)
    if (r.get() == result) return result;
  return nullptr;
}

const ParseResult* current_parse_result() {
  return state().results.empty() ? nullptr : state().results.back().get();
}

void run_parser_entry(void* grammar, void* parse_state, std::int32_t trace_level, void*, std::int32_t,
                      std::int32_t) {
  auto* ps = static_cast<zav::ParseState*>(parse_state);
  if (ps == nullptr) return;
  const platform::StepRequest* step = platform::current_step();
  // The statements follow the procedure keyword on its line.
  std::string text;
  if (step != nullptr) {
    text = step->procedure;
    if (!step->statements.empty() && !std::isspace(static_cast<unsigned char>(step->statements[0]))) text += ' ';
    text += step->statements;
  }

  auto result = std::make_unique<ParseResult>();
  HostLog log;
  const GrammarView view(static_cast<const zav::GrammarDescriptor*>(grammar));
  ParserSettings settings;
  settings.trace_syntax = (trace_level & zav::kTraceSyntax) != 0;
  settings.trace_semantics = (trace_level & zav::kTraceSemantics) != 0;
  settings.first_line = step != nullptr ? step->first_line : 1;
  settings.show_repair_cost = step != nullptr && step->verbose;
  StatementParser(view, state().source, log, settings).parse(text, *result);
  // The BY groups are the data set's; groups out of order stop the step.
  if (result->status == 0 && state().source == &state().host_source && !apply_by_statement(*result))
    result->status = static_cast<std::int16_t>(kStatusValueError);

  ps->parsed_statements = result->block();
  ps->parse_status = result->status;
  const ParseResult* link = result.get();
  std::memcpy(reinterpret_cast<std::uint8_t*>(ps) + kResultLink, &link, sizeof link);
  state().results.push_back(std::move(result));
}

void* create_parser_handle_entry() {
  static int handle = 0;
  return &handle;
}

}  // namespace platform::parser
