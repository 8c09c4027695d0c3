// The parser knows the grammar only through the descriptor's tables: the
// reading rule of prediction cells holds for every cell, and a changed
// table changes the parse (an action argument, a left side, a token text),
// while a descriptor that cannot be read is reported, not followed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "grammar_tables.h"
#include "parser_harness.h"

namespace parser_test {
namespace {

using namespace zav;
using platform::parser::GrammarView;

std::unique_ptr<platform::parser::ParseResult> parse_with(const GrammarDescriptor& d, const std::string& text,
                                                RecordingLog& log) {
  const GrammarView view(&d);
  static MemorySource source;
  static const bool added = (source.add("scores", scores_variables()), true);
  (void)added;
  auto result = std::make_unique<platform::parser::ParseResult>();
  platform::parser::StatementParser(view, &source, log, {}).parse(text, *result);
  return result;
}

TEST(GrammarReading, EveryPredictionNamesAProductionOfItsRow) {
  const GrammarDescriptor d = module_descriptor();
  const GrammarView g(&d);
  ASSERT_TRUE(g.valid()) << g.problem();
  int cells = 0;
  for (int a = kFirstNonterminal; a <= kLastSymbol; ++a) {
    for (int t = 1; t <= kTerminalCount; ++t) {
      const int p = g.predict(a, t);
      if (p == 0) continue;
      ++cells;
      EXPECT_EQ(g.lhs(p), a) << "row " << a << " terminal " << t;
    }
  }
  EXPECT_EQ(cells, grammar_tables::kPredictionEntries);
  // Symbols outside the grammar predict nothing.
  EXPECT_EQ(g.predict(kLastSymbol + 1, 1), 0);
  EXPECT_EQ(g.predict(kFirstNonterminal, 0), 0);
  EXPECT_EQ(g.predict(kFirstNonterminal, kTerminalCount + 1), 0);
  EXPECT_EQ(g.predict(1, 1), 0);
}

// Marker 56 is COCHRAN's ACT_SET_FLAG (4); its argument read from a changed
// copy of action_args sets flag 5 instead.
TEST(GrammarReading, ActionArgumentsComeFromTheTable) {
  GrammarDescriptor d = module_descriptor();
  std::vector<std::int16_t> args(d.action_args, d.action_args + kActionArgsSpace);
  const int offset = d.action_arg_offsets[56 - 1];
  ASSERT_EQ(d.action_codes[56 - 1], ACT_SET_FLAG);
  ASSERT_EQ(args[offset + 1], OPT_COCHRAN);
  args[offset + 1] = OPT_NOBYVAR;
  d.action_args = args.data();
  RecordingLog log;
  const auto r = parse_with(d, "BORVA COCHRAN;", log);
  EXPECT_EQ(r->status, 0) << log.all;
  EXPECT_TRUE(r->flag(OPT_NOBYVAR));
  EXPECT_FALSE(r->flag(OPT_COCHRAN));
}

// Production 166 (proc_option: COCHRAN) given another left side: its cells
// no longer count, and COCHRAN is a syntax error.
TEST(GrammarReading, CellsOfAnotherRowAreErrors) {
  GrammarDescriptor d = module_descriptor();
  std::vector<std::int16_t> lhs(d.production_lhs, d.production_lhs + kProductionTableSpace);
  lhs[166 - 1] = static_cast<std::int16_t>(lhs[166 - 1] - 1);
  d.production_lhs = lhs.data();
  RecordingLog log;
  const auto r = parse_with(d, "BORVA COCHRAN;", log);
  EXPECT_EQ(r->status, platform::parser::kStatusSyntaxError);
  EXPECT_FALSE(r->flag(OPT_COCHRAN));
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages[0].number, platform::parser::MSG_SYNTAX_ERROR);
}

// Keywords are the token texts of the table: spelt otherwise there, the
// keyword is spelt otherwise in the statements.
TEST(GrammarReading, KeywordsAreTheTokenTexts) {
  GrammarDescriptor d = module_descriptor();
  std::vector<std::uint8_t> texts(d.token_texts, d.token_texts + kTokenTextsSpace);
  const int cochran = 45;
  const int at = d.token_text_offsets[cochran - 1];
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&texts[at + 1]), texts[at]), "COCHRAN");
  texts[at + 7] = 'X';
  d.token_texts = texts.data();
  RecordingLog log;
  EXPECT_TRUE(parse_with(d, "BORVA cochrax;", log)->flag(OPT_COCHRAN)) << log.all;
  RecordingLog log2;
  EXPECT_EQ(parse_with(d, "BORVA COCHRAN;", log2)->status, platform::parser::kStatusSyntaxError);
}

TEST(GrammarReading, AnUnreadableDescriptorIsReported) {
  GrammarDescriptor d = module_descriptor();
  d.parse_table = nullptr;
  RecordingLog log;
  const auto r = parse_with(d, "BORVA;", log);
  EXPECT_EQ(r->status, platform::parser::kStatusSyntaxError);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.all, "ERROR: The statement grammar cannot be used: grammar table 4 is missing.\n");

  GrammarDescriptor h = module_descriptor();
  h.first_nonterminal = 100;
  RecordingLog log2;
  EXPECT_EQ(parse_with(h, "BORVA;", log2)->status, platform::parser::kStatusSyntaxError);
}

// Without a procedure statement the procedure would find no value slots.
TEST(GrammarReading, StatementsWithoutAProcedureStatementAreAnError) {
  GrammarDescriptor d = module_descriptor();
  RecordingLog log;
  const auto r = parse_with(d, "VAR y;", log);
  EXPECT_EQ(r->status, platform::parser::kStatusSyntaxError);
  EXPECT_EQ(log.all, "ERROR: The statements of the step hold no procedure statement.\n");
}

}  // namespace
}  // namespace parser_test
