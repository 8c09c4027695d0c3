// The parser as a host service: host_run_parser reached through the host
// root's vector table inside a running step, with the step's statements,
// its log (catalogue texts, the statement and marker lines, traces) and the
// parse record the module reads.
#include <gtest/gtest.h>

#include "host_api.h"
#include "parser/parser_service.h"
#include "parser_harness.h"

namespace parser_test {
namespace {

using RunParser = void (*)(void*, void*, std::int32_t, void*, std::int32_t, std::int32_t);

struct StepProbe {
  int trace = 0;
  std::int16_t status = -1;
  std::int32_t var_count = -1;
  bool linked = false;
};
StepProbe probe;

// A step handler that does what the procedure does with the parser: a
// zero-filled parse record, the module's descriptor, the service by its
// vector and slot; then ends the step with the parse status.
void handler(void*, void*, void*, void*) {
  zav::ParseState state{};
  zav::GrammarDescriptor grammar = module_descriptor();
  zav::HostRoot* root = platform::host_root();
  auto create = reinterpret_cast<void* (*)()>(root->vectors[31][137]);
  grammar.parser_handle = create();
  auto run = reinterpret_cast<RunParser>(root->vectors[31][249]);
  run(&grammar, &state, probe.trace, nullptr, 0, 0);
  probe.status = state.parse_status;
  probe.linked = zav::parser::parse_result_of(&state) != nullptr &&
                 zav::parser::parse_result_of(&state)->block() == state.parsed_statements;
  if (state.parse_status == 0) probe.var_count = state.parsed_statements->value_slots[zav::SLOT_VAR].item_count;
  platform::end_step(state.parse_status);
}

class ParserService : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.add("scores", scores_variables());
    zav::parser::set_dataset_source(&source_);
    probe = {};
  }
  void TearDown() override { zav::parser::set_dataset_source(nullptr); }

  platform::StepResult run(const char* statements, int trace = 0) {
    probe.trace = trace;
    zav::ProcedureDescriptor procedure{};
    procedure.main_handler = &handler;
    platform::StepRequest request;
    request.procedure = "BORVA";
    request.statements = statements;
    return platform::run_step(procedure, request);
  }

  static std::string log_text(const platform::StepResult& r) {
    std::string out;
    for (const auto& e : r.log)
      out += std::string(platform::severity_name(e.severity)) + " " + std::to_string(e.catalog) + "/" +
             std::to_string(e.number) + ": " + e.text + "\n";
    return out;
  }

  MemorySource source_;
};

TEST_F(ParserService, ParsesTheStepsStatements) {
  const platform::StepResult r = run(" DATA=scores ALPHA=0.1;\n  VAR x1-x3 y;\n");
  EXPECT_EQ(r.return_code, 0) << log_text(r);
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.var_count, 4);
  EXPECT_TRUE(probe.linked);
  EXPECT_TRUE(r.log.empty()) << log_text(r);
}

TEST_F(ParserService, ErrorsReachTheStepLogWithTheirCatalogueText) {
  const platform::StepResult r = run(" DATA=scores;\n  VAR y nosuch;\n");
  EXPECT_EQ(r.return_code, zav::parser::kStatusValueError);
  ASSERT_EQ(r.log.size(), 3u) << log_text(r);
  EXPECT_EQ(r.log[0].text, "VAR y nosuch;");
  EXPECT_EQ(r.log[1].text, "      ^^^^^^");
  EXPECT_EQ(r.log[2].catalog, zav::parser::CATALOG_PARSER);
  EXPECT_EQ(r.log[2].number, zav::parser::MSG_UNKNOWN_VARIABLE);
  EXPECT_EQ(r.log[2].severity, platform::Severity::Error);
  EXPECT_EQ(r.log[2].text, "Variable nosuch not found.");
}

TEST_F(ParserService, TraceLevelsGiveSyntaxAndSemanticTraces) {
  auto count = [](const platform::StepResult& r, const char* prefix) {
    int n = 0;
    for (const auto& e : r.log) n += e.text.rfind(prefix, 0) == 0;
    return n;
  };
  const char* text = " DATA=scores; VAR y;";
  const platform::StepResult none = run(text, 0);
  EXPECT_EQ(count(none, "SYN:") + count(none, "SEM:"), 0);
  const platform::StepResult syntax = run(text, zav::kTraceSyntax);
  EXPECT_GT(count(syntax, "SYN:"), 0);
  EXPECT_EQ(count(syntax, "SEM:"), 0);
  const platform::StepResult semantics = run(text, zav::kTraceSemantics);
  EXPECT_EQ(count(semantics, "SYN:"), 0);
  EXPECT_GT(count(semantics, "SEM:"), 0);
  const platform::StepResult both = run(text, zav::kTraceSyntax + zav::kTraceSemantics);
  EXPECT_EQ(count(both, "SYN:"), count(syntax, "SYN:"));
  EXPECT_EQ(count(both, "SEM:"), count(semantics, "SEM:"));
  EXPECT_EQ(both.return_code, 0);
}

TEST_F(ParserService, ResultsAreReleasedWithTheStep) {
  run(" DATA=scores;");
  EXPECT_EQ(zav::parser::current_parse_result(), nullptr);
}

// The parser's catalogue loads into the host's catalogues without errors.
TEST(ParserCatalogue, LoadsWithEveryMessage) {
  for (const std::string& e : platform::catalogs().errors) EXPECT_EQ(e.find("parser.tsv"), std::string::npos) << e;
  for (int n = zav::parser::MSG_SYNTAX_ERROR; n <= zav::parser::MSG_NO_PROC_STATEMENT; ++n)
    EXPECT_NE(platform::find_message(zav::parser::CATALOG_PARSER, n), nullptr) << n;
}

}  // namespace
}  // namespace parser_test
