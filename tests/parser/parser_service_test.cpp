// The parser as a host service: host_run_parser reached through the host
// root's vector table inside a running step, with the step's statements,
// its log (catalogue texts, the statement and marker lines, traces) and the
// parse record the module reads.
#include <gtest/gtest.h>

#include <map>

#include "host_api.h"
#include "parser/parser_service.h"
#include "parser_harness.h"

namespace parser_test {
namespace {

using RunParser = void (*)(void*, void*, std::int32_t, void*, std::int32_t, std::int32_t);

// Runs the parser as a procedure would and checks what the step gives back. ParserService::run()
// stores the trace level in the shared probe and starts a step whose main handler is handler();
// that parses the statements, copies what the tests need from the parse record into probe and ends
// the step. Tests then read probe together with the returned StepResult. HostDataSets uses the
// same path but takes away the in-memory source, so names resolve against the CSV text passed to
// run().
struct StepProbe {
  int trace = 0;
  std::int16_t status = -1;
  std::int32_t var_count = -1;
  std::vector<std::int32_t> var_list;
  bool has_dataset = false;
  bool linked = false;
};
// The handler is a plain function pointer and cannot capture, so input and findings pass through
// this object. SetUp resets it for each test, but a second run() in the same test does not: if its
// parse fails, var_count, var_list and has_dataset still hold the earlier run's values.
StepProbe probe;

// A step handler that does what the procedure does with the parser: a
// zero-filled parse record, the module's descriptor, the service by its
// vector and slot; then ends the step with the parse status.
void handler(void*, void*, void*, void*) {
  zav::ParseState state{};
  zav::GrammarDescriptor grammar = module_descriptor();
  zav::HostRoot* root = platform::host_root();
  auto create = reinterpret_cast<void* (*)()>(root->vectors[31][137]);
  // The handle has to be in the descriptor before the run call below, which receives only the
  // descriptor and the record.
  grammar.parser_handle = create();
  auto run = reinterpret_cast<RunParser>(root->vectors[31][249]);
  run(&grammar, &state, probe.trace, nullptr, 0, 0);
  probe.status = state.parse_status;
  // True only if a parse result is found for this record and its block is the very one the record
  // points to.
  probe.linked = platform::parser::parse_result_of(&state) != nullptr &&
                 platform::parser::parse_result_of(&state)->block() == state.parsed_statements;
  // The value slots are read only after a parse with status 0; otherwise probe keeps its earlier
  // values.
  if (state.parse_status == 0) {
    const zav::ValueSlot& v = state.parsed_statements->value_slots[zav::SLOT_VAR];
    probe.var_count = v.item_count;
    // Copies the numbers out, because the parse result is released with the step while probe is
    // read afterwards.
    probe.var_list.assign(v.item_list, v.item_list + v.item_count);
    probe.has_dataset = state.parsed_statements->value_slots[zav::SLOT_DATA].dataset_handle != nullptr;
  }
  // Comes last, once everything needed has been copied. The status passed here is what the tests
  // see as return_code.
  platform::end_step(state.parse_status);
}

class ParserService : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.add("scores", scores_variables());
    // The host gets a bare pointer to a member of this fixture, so TearDown must clear it before
    // the fixture is destroyed.
    platform::parser::set_dataset_source(&source_);
    probe = {};
  }
  void TearDown() override { platform::parser::set_dataset_source(nullptr); }

  // The statements begin after the procedure's name, which is set apart in the request; that is
  // why the texts start with a blank and DATA=. Each entry of datasets maps a name to CSV text
  // whose first line holds the column names.
  platform::StepResult run(const char* statements, int trace = 0,
                           std::map<std::string, std::string> datasets = {}) {
    probe.trace = trace;
    zav::ProcedureDescriptor procedure{};
    procedure.main_handler = &handler;
    platform::StepRequest request;
    request.procedure = "BORVA";
    request.statements = statements;
    request.inline_datasets = std::move(datasets);
    return platform::run_step(procedure, request);
  }

  // One line per entry, severity catalog/number: text, added to failed expectations so that they
  // show what the step logged.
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
  // x1-x3 expands to three variables, and y makes four.
  EXPECT_EQ(probe.var_count, 4);
  EXPECT_TRUE(probe.linked);
  EXPECT_TRUE(r.log.empty()) << log_text(r);
}

TEST_F(ParserService, ErrorsReachTheStepLogWithTheirCatalogueText) {
  const platform::StepResult r = run(" DATA=scores;\n  VAR y nosuch;\n");
  EXPECT_EQ(r.return_code, platform::parser::kStatusValueError);
  // One error gives three entries: the numbered source line, the marker line and the message.
  ASSERT_EQ(r.log.size(), 3u) << log_text(r);
  EXPECT_EQ(r.log[0].text, "2     VAR y nosuch;");
  // The carets start at column 12, under nosuch in the entry above: six characters up to VAR, then
  // "VAR y " takes six more. There is one caret for each of the name's six letters.
  EXPECT_EQ(r.log[1].text, "            ^^^^^^");
  EXPECT_EQ(r.log[2].catalog, platform::parser::CATALOG_PARSER);
  EXPECT_EQ(r.log[2].number, platform::parser::MSG_UNKNOWN_VARIABLE);
  EXPECT_EQ(r.log[2].severity, platform::Severity::Error);
  EXPECT_EQ(r.log[2].text, "Variable nosuch not found.");
}

TEST_F(ParserService, TraceLevelsGiveSyntaxAndSemanticTraces) {
  auto count = [](const platform::StepResult& r, const char* prefix) {
    int n = 0;
    // rfind with position 0 can match only at the start, so this counts entries that begin with
    // prefix; each comparison adds 0 or 1.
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
  // The two levels add up, and each must give as many lines as it does alone.
  const platform::StepResult both = run(text, zav::kTraceSyntax + zav::kTraceSemantics);
  EXPECT_EQ(count(both, "SYN:"), count(syntax, "SYN:"));
  EXPECT_EQ(count(both, "SEM:"), count(semantics, "SEM:"));
  EXPECT_EQ(both.return_code, 0);
}

TEST_F(ParserService, ResultsAreReleasedWithTheStep) {
  run(" DATA=scores;");
  EXPECT_EQ(platform::parser::current_parse_result(), nullptr);
}

// With the host's own data sets: DATA= opens the CSV data set, the lists
// resolve against its variables and the BY statement reaches its BY groups.
class HostDataSets : public ParserService {
 protected:
  void SetUp() override {
    ParserService::SetUp();
    // Undoes only the source the base SetUp registered; the reset of probe stays.
    platform::parser::set_dataset_source(nullptr);
  }
};

TEST_F(HostDataSets, ResolveAgainstTheCsvDataSet) {
  const platform::StepResult r =
      run(" DATA=trial; VAR x:; BY g;", 0, {{"trial", "g,name,x1,x2\n1,a,2,3\n1,b,3,4\n2,c,4,5\n"}});
  EXPECT_EQ(r.return_code, 0) << log_text(r);
  EXPECT_TRUE(probe.has_dataset);
  // Variables are numbered from 0 in column order: g 0, name 1, x1 2, x2 3. The list x: takes the
  // names that begin with x. BY g is accepted because the rows come as 1, 1, 2.
  EXPECT_EQ(probe.var_list, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(HostDataSets, TheDefaultDataSetIsTheLastOneUsed) {
  run(" DATA=trial;", 0, {{"trial", "g,x\n1,2\n"}});
  // The leading semicolon ends the procedure statement without a DATA=, so trial has to be
  // remembered from the step before. x is its second column, hence 1.
  const platform::StepResult r = run(" ; VAR x;", 0, {{"trial", "g,x\n1,2\n"}});
  EXPECT_EQ(r.return_code, 0) << log_text(r);
  EXPECT_TRUE(probe.has_dataset);
  EXPECT_EQ(probe.var_list, (std::vector<std::int32_t>{1}));
}

TEST_F(HostDataSets, UnreadableDataSetOrBadByGroupsStopTheStep) {
  const platform::StepResult missing = run(" DATA=nosuch; VAR x;");
  EXPECT_EQ(missing.return_code, platform::parser::kStatusSyntaxError) << log_text(missing);
  ASSERT_FALSE(missing.log.empty());
  // Only the last entry is compared, since its text refers to a message logged before it.
  EXPECT_EQ(missing.log.back().text, "Data set nosuch cannot be opened: see the message above.");

  // g runs 2 then 1, so the BY groups are out of order. This counts as a value error, while a data
  // set that cannot be opened, as above and below, counts as a syntax error.
  const platform::StepResult unsorted = run(" DATA=trial; VAR x; BY g;", 0, {{"trial", "g,x\n2,1\n1,2\n"}});
  EXPECT_EQ(unsorted.return_code, platform::parser::kStatusValueError) << log_text(unsorted);
  const platform::StepResult options = run(" DATA=trial(keep=x); VAR x;", 0, {{"trial", "g,x\n2,1\n"}});
  EXPECT_EQ(options.return_code, platform::parser::kStatusSyntaxError) << log_text(options);
  EXPECT_NE(log_text(options).find("data set options (keep=x) are not supported"), std::string::npos);
}

// The parser's catalogue loads into the host's catalogues without errors.
TEST(ParserCatalogue, LoadsWithEveryMessage) {
  // Load errors of other catalogues are passed over; only those that mention parser.tsv fail here.
  for (const std::string& e : platform::catalogs().errors) EXPECT_EQ(e.find("parser.tsv"), std::string::npos) << e;
  // Every number from the first constant to the last must have a message, so a gap in the
  // numbering fails too.
  for (int n = platform::parser::MSG_SYNTAX_ERROR; n <= platform::parser::MSG_NO_PROC_STATEMENT; ++n)
    EXPECT_NE(platform::find_message(platform::parser::CATALOG_PARSER, n), nullptr) << n;
}

}  // namespace
}  // namespace parser_test
