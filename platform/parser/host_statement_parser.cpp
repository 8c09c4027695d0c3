// StatementParser: the prediction loop. It keeps the parser's stack and
// the look-ahead (tokens a repair put in first, then the statement's own),
// expands nonterminals by the prediction table, matches terminals, hands
// action markers and matched tokens to the statement actions, and turns to
// syntax repair where the table has no entry.
#include "parser/host_statement_parser.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "parser/error_display.h"
#include "parser/parse_stack.h"
#include "parser/scanner.h"
#include "parser/statement_actions.h"
#include "parser/syntax_repair.h"
#include "parser/token_classes.h"
#include "zav/verify.h"

namespace platform::parser {
namespace {

class Run {
 public:
  Run(const GrammarView& g, DatasetSource* datasets, ParserLog& log, ParserSettings settings, ParseResult& result,
      RepairWork& work)
      : g_(g),
        log_(log),
        settings_(settings),
        result_(result),
        tokens_(g),
        errors_(log, result, settings.first_line, work),
        repair_(g, tokens_, work),
        actions_(g, tokens_, datasets, log, settings.trace_semantics, result, errors_, cursor_) {}

  void parse(std::string_view text) {
    for (const ScannedStatement& s : scan_statements(text)) statement(s);
    cursor_.statement = nullptr;
    errors_.begin_statement(nullptr);
    if (result_.slot_count() == 0 && result_.error_count == 0) errors_.error(MSG_NO_PROC_STATEMENT, {}, kStatusSyntaxError);
    result_.finish();
  }

 private:
  // A statement unit begins on an empty stack: the goal symbol alone.
  void begin_unit() {
    stack_.assign(1, static_cast<std::int16_t>(g_.goal()));
    actions_.begin_unit();
  }

  void statement(const ScannedStatement& s) {
    cursor_ = {&s, 0};
    errors_.begin_statement(&s);
    queue_.clear();
    begin_unit();
    // Every token takes a bounded number of predictions and markers: the
    // guard grows with the statement, so long lists parse.
    const std::size_t limit = 200000 + 200 * s.tokens.size();
    std::size_t guard = 0;
    while (!stack_.empty()) {
      ZAV_ASSERT(cursor_.pos <= s.tokens.size());
      if (++guard > limit) {
        errors_.error(MSG_BAD_GRAMMAR, {"the parse does not advance"}, kStatusSyntaxError);
        return;
      }
      const int top = stack_.back();
      ZAV_ASSERT(stack_symbol_valid(g_, top));
      if (top < 0) {
        stack_.pop_back();
        actions_.execute(-top);
        continue;
      }
      const Token tok = lookahead();
      if (top == g_.end_marker() && !tok.at_end) {
        // A repair closed the statement early: its remaining tokens make
        // the next statement unit.
        begin_unit();
        continue;
      }
      if (g_.is_terminal(top)) {
        if (top == tok.terminal) {
          stack_.pop_back();
          match(tok);
          if (top == g_.end_marker()) return;
          continue;
        }
      } else if (const int p = g_.predict(top, tok.terminal); p != 0) {
        if (settings_.trace_syntax)
          log_.line("SYN: predict " + g_.symbol_name(top) + " -> production " + std::to_string(p) + " on " +
                    shown(tok));
        if (stack_.size() > kMaxStackDepth + 1) {
          errors_.error(MSG_BAD_GRAMMAR, {"the parse stack overflows"}, kStatusSyntaxError);
          return;
        }
        expand(g_, stack_, p);
        continue;
      }
      if (!repair(tok)) return;
    }
  }

  // The next token: one a repair put in, else the statement's next raw
  // token as the stack reads it, else the end marker.
  Token lookahead() const {
    const ScannedStatement& s = *cursor_.statement;
    if (!queue_.empty()) return tokens_.inserted_token(s, cursor_.pos, queue_.front());
    if (cursor_.pos >= s.tokens.size()) return tokens_.end_token(s);
    return tokens_.classify(s, cursor_.pos, stack_, nullptr);
  }

  std::string shown(const Token& t) const {
    if (t.at_end) return "the end of the statement";
    return "\"" + t.text + "\"" + (t.inserted ? " (inserted)" : "");
  }

  // A terminal was matched: move past it, and hand its text or value to
  // what the last action markers asked for.
  void match(const Token& tok) {
    if (settings_.trace_syntax && !tok.at_end)
      log_.line("SYN: match " + shown(tok) + " as " + g_.symbol_name(tok.terminal));
    if (tok.inserted) {
      ZAV_ASSERT(!queue_.empty() && queue_.front() == tok.terminal);
      queue_.pop_front();
    } else {
      ZAV_ASSERT(tok.at_end || cursor_.pos + tok.raw_count <= cursor_.statement->tokens.size());
      cursor_.pos += tok.raw_count;
    }
    actions_.take(tok);
  }

  // Reports the syntax error at `bad` and repairs it by the cheapest
  // deletion of tokens followed by an insertion, within the cost limit.
  // Returns false when no repair is within the limit: the rest of the
  // statement is then passed over.
  bool repair(const Token& bad) {
    // Tokens a repair put in are taken by the stack they were found on,
    // so the next error comes only once they are all matched.
    ZAV_ASSERT(queue_.empty());
    actions_.mark_syntax_error();
    errors_.syntax_error(g_, bad, stack_);
    const ScannedStatement& s = *cursor_.statement;
    const std::optional<Repair> best = repair_.find(s, cursor_.pos, stack_);
    if (!best) {
      errors_.error(MSG_NOT_REPAIRED, {}, kStatusSyntaxError, false);
      return false;
    }
    // The cost is the parser's measure, for whoever tunes the grammar: shown
    // when the run is verbose.
    errors_.note(MSG_REPAIRED, {repair_.describe(*best, s, cursor_.pos) +
                                (settings_.show_repair_cost ? " (cost " + std::to_string(best->cost) + ")" : "")});
    cursor_.pos += best->deleted;
    queue_.assign(best->inserted.begin(), best->inserted.end());
    return true;
  }

  const GrammarView& g_;
  ParserLog& log_;
  ParserSettings settings_;
  ParseResult& result_;
  TokenClassifier tokens_;
  ErrorDisplay errors_;
  SyntaxRepair repair_;
  StatementCursor cursor_;
  StatementActions actions_;
  ParseStack stack_;
  std::deque<std::int16_t> queue_;  // terminals inserted by a repair, still to match
};

}  // namespace

StatementParser::StatementParser(const GrammarView& grammar, DatasetSource* datasets, ParserLog& log,
                                 ParserSettings settings)
    : grammar_(grammar), datasets_(datasets), log_(log), settings_(settings) {}

void StatementParser::parse(std::string_view text, ParseResult& result) {
  if (!grammar_.valid()) {
    log_.message(CATALOG_PARSER, MSG_BAD_GRAMMAR, {grammar_.problem()});
    ++result.error_count;
    result.status = kStatusSyntaxError;
    return;
  }
  Run(grammar_, datasets_, log_, settings_, result, work_).parse(text);
}

}  // namespace platform::parser
