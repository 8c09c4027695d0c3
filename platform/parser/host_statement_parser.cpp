// StatementParser: prediction driver, token classification against the
// grammar, cost-based syntax repair and the action markers' effects.
#include "parser/host_statement_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/shown_text.h"
#include "parser/scanner.h"
#include "parser/variable_lists.h"

namespace zav::parser {
namespace {

// The name of an action code some production uses; the others never run.
const char* action_name(int code) {
  switch (code) {
#define ZAV_GRAMMAR_ACTION(name, code) \
  case name:                           \
    return #name;
#define ZAV_GRAMMAR_ACTION_UNUSED(name, code)
#include "zav/grammar_actions.def"
    default: return "unused action";
  }
}

// A keyword's spelling for matching and showing: upper case, without the
// '$' that marks the grammar's alias spellings.
std::string plain_spelling(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '$') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string format_number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

using Stack = std::vector<std::int16_t>;

// One look-ahead token: its terminal, where it came from and its value.
struct Token {
  int terminal = 0;
  std::string text;
  double value = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t raw_count = 0;  // raw tokens it takes (2 for a joined sign)
  bool inserted = false;      // put in by a repair
  bool at_end = false;        // the end marker after the statement's tokens
  const RawToken* raw = nullptr;
};

// A variable name read for the list element being built.
struct PendingName {
  std::string text;
  std::size_t offset = 0;
  bool inserted = false;
};

class Run {
 public:
  Run(const GrammarView& g, DatasetSource* datasets, ParserLog& log, ParserSettings settings, ParseResult& result)
      : g_(g), datasets_(datasets), log_(log), settings_(settings), result_(result), first_line_(settings.first_line) {
    const int classes = g.token_class_count();
    auto cls = [&](const char* text) { return g.find_token(text, 1, classes); };
    t_endjb_ = cls("ENDJB");
    t_namex_ = cls("NAMEX");
    t_qs_ = cls("QS");
    t_int_ = cls("INT");
    t_nbr_ = cls("NBR");
    t_compound_ = cls("COMPOUND");
    t_fmt_ = cls("FMT");
    t_date_ = cls("DATE");
    t_time_ = cls("TIME");
    t_datetime_ = cls("DATETIME");
    t_missing_ = cls("MISSING");
    t_vliteral_ = cls("VLITERAL");
    for (int t = classes + 1; t < g.terminal_count(); ++t) keywords_.emplace(plain_spelling(g.token_text(t)), t);
  }

  void parse(std::string_view text) {
    for (const ScannedStatement& s : scan_statements(text)) statement(s);
    statement_ = nullptr;
    if (result_.slot_count() == 0 && result_.error_count == 0) error(MSG_NO_PROC_STATEMENT, {}, kStatusSyntaxError);
    result_.finish();
  }

 private:
  // ---- statements and the prediction loop ------------------------------

  void statement(const ScannedStatement& s) {
    statement_ = &s;
    statement_errors_ = 0;
    pos_ = 0;
    queue_.clear();
    syntax_error_ = false;
    pair_ = {};
    stack_.assign(1, static_cast<std::int16_t>(g_.goal()));
    // Every token takes a bounded number of predictions and markers: the
    // guard grows with the statement, so long lists parse.
    const std::size_t limit = 200000 + 200 * s.tokens.size();
    std::size_t guard = 0;
    while (!stack_.empty()) {
      if (++guard > limit) {
        error(MSG_BAD_GRAMMAR, {"the parse does not advance"}, kStatusSyntaxError);
        return;
      }
      const int top = stack_.back();
      if (top < 0) {
        stack_.pop_back();
        execute(-top);
        continue;
      }
      const Token tok = lookahead(stack_);
      if (top == g_.end_marker() && !tok.at_end) {
        // A repair closed the statement early: its remaining tokens make
        // the next statement unit.
        stack_.assign(1, static_cast<std::int16_t>(g_.goal()));
        syntax_error_ = false;
        pair_ = {};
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
        stack_.pop_back();
        if (stack_.size() > 10000) {
          error(MSG_BAD_GRAMMAR, {"the parse stack overflows"}, kStatusSyntaxError);
          return;
        }
        for (std::int16_t w : g_.rhs_reversed(p)) stack_.push_back(w);
        continue;
      }
      if (!repair(tok)) return;
    }
  }

  // Feeds terminal t to a stack as the parser would, without actions;
  // false when the grammar does not take t there.
  bool feed(Stack& st, int t) const {
    for (int guard = 0; !st.empty() && guard < 5000; ++guard) {
      const int top = st.back();
      if (top < 0) {
        st.pop_back();
        continue;
      }
      if (top == g_.end_marker() && t != g_.end_marker()) {
        st.back() = static_cast<std::int16_t>(g_.goal());
        continue;
      }
      if (g_.is_terminal(top)) {
        if (top != t) return false;
        st.pop_back();
        return true;
      }
      const int p = g_.predict(top, t);
      if (p == 0 || st.size() > 10000) return false;
      st.pop_back();
      for (std::int16_t w : g_.rhs_reversed(p)) st.push_back(w);
    }
    return false;
  }

  bool takes(const Stack& st, int t) const {
    if (t == 0) return false;
    Stack copy = st;
    return feed(copy, t);
  }

  // The terminals a raw token can stand for, in order of preference.
  std::vector<Token> readings(std::size_t index) const {
    const RawToken& raw = statement_->tokens[index];
    Token base;
    base.text = raw.text;
    base.value = raw.value;
    base.offset = raw.offset;
    base.length = raw.length;
    base.raw_count = 1;
    base.raw = &raw;
    std::vector<Token> out;
    auto add = [&](int terminal) {
      if (terminal == 0) return;
      Token t = base;
      t.terminal = terminal;
      out.push_back(t);
    };
    auto keyword = [&](const std::string& text) {
      const auto it = keywords_.find(plain_spelling(text));
      return it == keywords_.end() ? 0 : it->second;
    };
    switch (raw.kind) {
      case RawKind::kWord:
        add(keyword(raw.text));
        add(t_namex_);
        break;
      case RawKind::kQuoted: add(t_qs_); break;
      case RawKind::kNameLiteral: add(t_vliteral_); break;
      case RawKind::kDateLiteral: add(t_date_); break;
      case RawKind::kTimeLiteral: add(t_time_); break;
      case RawKind::kDateTimeLiteral: add(t_datetime_); break;
      case RawKind::kInteger: add(t_int_); break;
      case RawKind::kNumber: add(t_nbr_); break;
      case RawKind::kMissing: add(t_missing_); break;
      case RawKind::kCompound: add(t_compound_); break;
      case RawKind::kFormat: add(t_fmt_); break;
      case RawKind::kStatementEnd: add(t_endjb_); break;
      case RawKind::kPunct:
        add(keyword(raw.text));
        if (raw.sign_joins && index + 1 < statement_->tokens.size()) {
          // The sign and the number that directly follows it as one number.
          const RawToken& number = statement_->tokens[index + 1];
          Token t = base;
          t.terminal = number.kind == RawKind::kInteger ? t_int_ : t_nbr_;
          t.text = (raw.text == "-" ? "-" : "") + number.text;
          t.value = raw.text == "-" ? -number.value : number.value;
          t.length = number.offset + number.length - raw.offset;
          t.raw_count = 2;
          if (t.terminal != 0) out.push_back(t);
        }
        break;
      case RawKind::kInvalid: break;
    }
    if (out.empty()) {  // no terminal at all: only a deletion can pass it
      Token t = base;
      t.terminal = 0;
      out.push_back(t);
    }
    return out;
  }

  // The first reading of raw token `index` that the stack takes, else the
  // first reading: keywords where the grammar takes them, names where it
  // takes only a name, a sign joined to its number where it takes a number.
  Token classify(std::size_t index, const Stack& st) const {
    std::vector<Token> options = readings(index);
    for (const Token& t : options)
      if (takes(st, t.terminal)) return t;
    return options.front();
  }

  Token end_token() const {
    Token t;
    t.terminal = g_.end_marker();
    t.at_end = true;
    t.offset = statement_->source.size();
    return t;
  }

  Token lookahead(const Stack& st) const {
    if (!queue_.empty()) {
      Token t;
      t.terminal = queue_.front();
      t.inserted = true;
      t.text = describe_terminal(g_, t.terminal);
      t.offset = pos_ < statement_->tokens.size() ? statement_->tokens[pos_].offset : statement_->source.size();
      return t;
    }
    if (pos_ >= statement_->tokens.size()) return end_token();
    return classify(pos_, st);
  }

  std::string shown(const Token& t) const {
    if (t.at_end) return "the end of the statement";
    return "\"" + t.text + "\"" + (t.inserted ? " (inserted)" : "");
  }

  // A terminal was matched: hand its text or value to what the last action
  // markers asked for, and move on.
  void match(const Token& tok) {
    if (settings_.trace_syntax && !tok.at_end)
      log_.line("SYN: match " + shown(tok) + " as " + g_.symbol_name(tok.terminal));
    last_offset_ = tok.offset;
    if (tok.inserted) {
      queue_.pop_front();
    } else {
      pos_ += tok.raw_count;
    }
    if (expect_dataset_name_) {
      expect_dataset_name_ = false;
      dataset_name_ = tok.inserted ? std::string() : tok.text;
      dataset_offset_ = tok.offset;
    } else if (expect_name_) {
      expect_name_ = false;
      pending_.push_back({tok.text, tok.offset, tok.inserted});
    } else if (number_slot_ >= 0) {
      store_number(tok);
    }
  }

  // ---- repair ------------------------------------------------------------

  struct Repair {
    int cost = 0;
    std::vector<std::int16_t> inserted;
  };

  int delete_cost_of(std::size_t index) const {
    const int t = readings(index).front().terminal;
    return t == 0 ? 10 : g_.delete_cost(t);
  }

  // Whether the stack takes the raw token at `index` and the one after it
  // (or the end marker once past the statement's tokens): a repair must let
  // the parse go on, not only pass the token in front of it.
  bool takes_target(const Stack& st, std::size_t index, int ahead = 2) const {
    if (index >= statement_->tokens.size()) return takes(st, g_.end_marker());
    for (const Token& t : readings(index)) {
      Stack next = st;
      if (!feed(next, t.terminal)) continue;
      if (ahead <= 1 || takes_target(next, index + t.raw_count, ahead - 1)) return true;
    }
    return false;
  }

  // Least-cost string of inserted terminals after which the stack takes the
  // target token, of cost at most `budget`: a search in order of cost over
  // the parser stacks reached by inserting one terminal, or the cheapest
  // string of the nonterminal on top, at a time.
  bool cheapest_insertion(const Stack& start, std::size_t target, int budget, Repair& out) const {
    struct Node {
      int cost;
      long order;
      Stack stack;
      std::vector<std::int16_t> inserted;
      bool operator>(const Node& o) const { return cost != o.cost ? cost > o.cost : order > o.order; }
    };
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
    std::set<Stack> seen;
    long order = 0;
    open.push({0, order++, start, {}});
    int expanded = 0;
    while (!open.empty() && expanded < 3000) {
      Node node = open.top();
      open.pop();
      if (!seen.insert(node.stack).second) continue;
      if (takes_target(node.stack, target)) {
        out.cost = node.cost;
        out.inserted = node.inserted;
        return true;
      }
      int top = 0;
      for (auto it = node.stack.rbegin(); it != node.stack.rend(); ++it)
        if (*it > 0) {
          top = *it;
          break;
        }
      // A repair may close the statement early (a missing ';') but does not
      // make up a statement of its own after it.
      if (top == g_.end_marker()) continue;
      ++expanded;
      for (int a = 1; a < g_.terminal_count(); ++a) {
        const int c = g_.insert_cost(a);
        if (c >= g_.cost_infinity() || node.cost + c > budget) continue;
        Stack next = node.stack;
        if (!feed(next, a)) continue;
        std::vector<std::int16_t> ins = node.inserted;
        ins.push_back(static_cast<std::int16_t>(a));
        open.push({node.cost + c, order++, std::move(next), std::move(ins)});
      }
      if (g_.is_nonterminal(top)) {
        const int c = g_.insert_cost(top);
        const auto cheapest = g_.cheapest_string(top);
        if (c < g_.cost_infinity() && node.cost + c <= budget && cheapest.size() > 1) {
          Stack next = node.stack;
          bool ok = true;
          for (std::int16_t a : cheapest) ok = ok && feed(next, a);
          if (ok) {
            std::vector<std::int16_t> ins = node.inserted;
            ins.insert(ins.end(), cheapest.begin(), cheapest.end());
            open.push({node.cost + c, order++, std::move(next), std::move(ins)});
          }
        }
      }
    }
    return false;
  }

  // Reports the syntax error at `bad` and repairs it by the cheapest
  // deletion of tokens followed by an insertion, within the cost limit.
  // Returns false when no repair is within the limit: the rest of the
  // statement is then passed over.
  bool repair(const Token& bad) {
    syntax_error_ = true;
    report_syntax_error(bad);
    bool found = false;
    Repair best;
    std::size_t best_deleted = 0;
    int deleted_cost = 0;
    for (std::size_t d = 0;; ++d) {
      const std::size_t target = pos_ + d;
      const int budget = std::min(g_.cost_limit(), found ? best.cost - 1 : g_.cost_limit()) - deleted_cost;
      if (budget < 0) break;
      Repair r;
      if (cheapest_insertion(stack_, target, budget, r)) {
        r.cost += deleted_cost;
        best = r;
        best_deleted = d;
        found = true;
      }
      if (target >= statement_->tokens.size()) break;
      deleted_cost += delete_cost_of(target);
      if (deleted_cost > g_.cost_limit()) break;
    }
    if (!found) {
      error(MSG_NOT_REPAIRED, {}, kStatusSyntaxError, false);
      return false;
    }
    std::string what;
    for (std::size_t i = 0; i < best_deleted; ++i) {
      const RawToken& raw = statement_->tokens[pos_ + i];
      what += std::string(what.empty() ? "" : ", ") + "deleting \"" + platform::shown_text(raw.text) + "\"";
    }
    if (!best.inserted.empty()) {
      std::string ins;
      for (std::int16_t t : best.inserted) ins += (ins.empty() ? "" : " ") + describe_terminal(g_, t);
      what += std::string(what.empty() ? "" : ", then ") + "inserting " + ins;
    }
    if (!errors_hidden()) log_.message(CATALOG_PARSER, MSG_REPAIRED, {what + " (cost " + std::to_string(best.cost) + ")"});
    pos_ += best_deleted;
    queue_.assign(best.inserted.begin(), best.inserted.end());
    return true;
  }

  void report_syntax_error(const Token& bad) {
    if (bad.raw != nullptr && bad.raw->kind == RawKind::kInvalid) {
      show_place(bad.offset, bad.length);
      error(MSG_INVALID_TOKEN, {bad.raw->problem}, kStatusSyntaxError, false);
      return;
    }
    std::string expected;
    for (int t = 1; t < g_.terminal_count(); ++t) {
      if (!takes(stack_, t)) continue;
      const std::string d = describe_terminal(g_, t);
      if (d.empty()) continue;
      expected += (expected.empty() ? "" : ", ") + d;
    }
    if (bad.at_end) {
      show_place(bad.offset, 1);
      error(MSG_SYNTAX_ERROR_AT_END, {std::to_string(line_of(bad.offset)), expected}, kStatusSyntaxError, false);
    } else {
      show_place(bad.offset, bad.length);
      error(MSG_SYNTAX_ERROR, {platform::shown_text(bad.text), std::to_string(line_of(bad.offset)), expected}, kStatusSyntaxError, false);
    }
  }

  // ---- errors ------------------------------------------------------------

  // Program line of a byte of the statement.
  // The statement's line ends are found once, so that every error of a
  // long statement costs the same whatever its place.
  int line_of(std::size_t offset) {
    if (line_ends_of_ != statement_) {
      line_ends_of_ = statement_;
      line_ends_.clear();
      const std::string& text = statement_->source;
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        line_ends_.push_back(at);
    }
    const auto before = std::lower_bound(line_ends_.begin(), line_ends_.end(), offset) - line_ends_.begin();
    return first_line_ + statement_->line - 1 + static_cast<int>(before);
  }

  // Writes the line of the statement that holds byte `offset`, after its
  // line number, and a marker under the bytes [offset, offset + length). A
  // long line is shown as a window around the place ("..." where it is cut);
  // control bytes are shown escaped (\x00), tabs and carriage returns as
  // blanks, and the marker counts a UTF-8 character as one column.
  void show_place(std::size_t offset, std::size_t length) {
    if (next_error_hidden()) return;
    constexpr std::size_t kBefore = 60, kAfter = 60;
    const std::string& text = statement_->source;
    offset = std::min(offset, text.size());
    const std::size_t newline = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    const std::size_t end = std::min(text.find('\n', offset), text.size());
    const std::size_t from = offset - begin > kBefore ? offset - kBefore : begin;
    const std::size_t mark_end = std::min({offset + std::max<std::size_t>(length, 1), end, offset + kAfter});
    const std::size_t to = std::min(end, std::max(mark_end, offset) + kAfter);
    std::string shown = from > begin ? "..." : "";
    std::size_t width = shown.size(), mark_column = width, mark_width = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (i == offset) mark_column = width;
      const unsigned char c = static_cast<unsigned char>(text[i]);
      std::string piece = c == '\t' || c == '\r' ? std::string(" ") : platform::escaped_byte(c);
      if (piece.empty()) piece = std::string(1, static_cast<char>(c));
      const std::size_t columns = (c & 0xC0) == 0x80 ? 0 : piece.size();  // UTF-8 continuation bytes
      shown += piece;
      width += columns;
      if (i >= offset && i < mark_end) mark_width += columns;
    }
    if (offset >= to) mark_column = width;
    if (to < end) shown += "...";
    std::string number = std::to_string(line_of(offset));
    number.resize(std::max<std::size_t>(number.size() + 1, 6), ' ');
    log_.line(number + shown);
    log_.line(std::string(number.size() + mark_column, ' ') + std::string(std::max<std::size_t>(mark_width, 1), '^'));
  }

  void error(int number, const std::vector<std::string>& args, int status, bool place = false,
             std::size_t offset = 0, std::size_t length = 1) {
    if (place && statement_ != nullptr) show_place(offset, length);
    if (statement_ != nullptr && ++statement_errors_ > kMaxStatementErrors) {
      if (statement_errors_ == kMaxStatementErrors + 1)
        log_.message(CATALOG_PARSER, MSG_TOO_MANY_ERRORS,
                     {std::to_string(kMaxStatementErrors), std::to_string(line_of(0))});
    } else {
      log_.message(CATALOG_PARSER, number, args);
    }
    ++result_.error_count;
    result_.status = static_cast<std::int16_t>(std::max<int>(result_.status, status));
  }

  // After kMaxStatementErrors errors in one statement the parser goes on
  // (every error still counts) but shows no more of them: neither their
  // place, nor their message, nor their repair.
  bool next_error_hidden() const { return statement_ != nullptr && statement_errors_ >= kMaxStatementErrors; }
  bool errors_hidden() const { return statement_ != nullptr && statement_errors_ > kMaxStatementErrors; }

  void grammar_problem(const std::string& what) { error(MSG_BAD_GRAMMAR, {what}, kStatusSyntaxError); }

  // ---- action markers ----------------------------------------------------

  bool need_args(std::span<const std::int16_t> args, std::size_t n, int code) {
    if (args.size() >= n) return true;
    grammar_problem(std::string(action_name(code)) + " has too few arguments");
    return false;
  }

  bool slot_ok(int slot, int code) {
    if (slot >= 0 && slot < result_.slot_count()) return true;
    // Before the procedure statement there are no slots yet; that error is
    // reported once, at the end.
    if (result_.slot_count() == 0) return false;
    grammar_problem(std::string(action_name(code)) + " names slot " + std::to_string(slot) +
                    " of " + std::to_string(result_.slot_count()));
    return false;
  }

  void execute(int marker) {
    const int code = g_.action_code(marker);
    const auto args = g_.action_args(marker);
    if (settings_.trace_semantics) {
      std::string line = "SEM: marker " + std::to_string(marker) + " " + action_name(code) + "(";
      for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + std::to_string(args[i]);
      log_.line(line + ")");
    }
    switch (code) {
      case ACT_PROC_BEGIN:
      case ACT_PROC_END:
      case ACT_SCANNER_MODE:  // this host's scanner needs no modes
        break;
      case ACT_NEW_LIST:
        new_list_ = true;
        by_fresh_ = true;
        break;
      case ACT_SLOT_COUNT:
        if (need_args(args, 1, code) && !result_.set_slot_count(args[0]))
          grammar_problem("slot count " + std::to_string(args[0]));
        break;
      case ACT_SET_FLAG:
        if (!need_args(args, 1, code)) break;
        if (args[0] < 0 || args[0] >= ParseResult::kFlagCount) {
          grammar_problem("flag " + std::to_string(args[0]));
          break;
        }
        result_.set_flag(args[0]);
        break;
      case ACT_STORE_NUMBER:
        if (!need_args(args, 1, code) || !slot_ok(args[0], code)) break;
        number_slot_ = args[0];
        number_whole_ = args.size() > 1 && args[1] == 1;
        break;
      case ACT_NUMBER_RANGE:
        if (!need_args(args, 2, code)) break;
        range_active_ = true;
        range_low_ = args[0];
        range_high_ = args[1];
        break;
      case ACT_SELECT_LIST:
        if (!need_args(args, 2, code) || !slot_ok(args[0], code)) break;
        selected_ = args[0];
        mask_ = args[1];
        result_.slot(selected_).given = 1;
        if (new_list_) result_.list(selected_).clear();
        new_list_ = false;
        break;
      case ACT_VARIABLE_NAME:
        expect_name_ = true;
        break;
      case ACT_ADD_ELEMENT:
        if (need_args(args, 1, code)) add_element(args[0]);
        break;
      case ACT_APPEND_MARKER:
        if (need_args(args, 1, code)) append_marker(args[0]);
        break;
      case ACT_DATASET_NAME:
        expect_dataset_name_ = true;
        dataset_name_.clear();
        dataset_options_.clear();
        break;
      case ACT_DATASET_OPTIONS:
        if (need_args(args, 1, code) && args[0] == 2) take_dataset_options();
        break;
      case ACT_OPEN_DATASET:
        if (need_args(args, 1, code) && slot_ok(args[0], code)) open_dataset(args[0]);
        break;
      case ACT_DEFAULT_DATASET:
        if (need_args(args, 1, code) && slot_ok(args[0], code)) default_dataset(args[0]);
        break;
      case ACT_BY_ITEM:
        if (need_args(args, 1, code)) by_item(args[0]);
        break;
      default:
        break;  // codes the grammar carries but no production uses
    }
  }

  void store_number(const Token& tok) {
    const int slot = number_slot_;
    number_slot_ = -1;
    const bool ranged = range_active_;
    range_active_ = false;
    const bool number = tok.terminal != 0 &&
                        (tok.terminal == t_int_ || tok.terminal == t_nbr_ || tok.terminal == t_date_ ||
                         tok.terminal == t_time_ || tok.terminal == t_datetime_);
    // After a syntax error the statement is wrong already; its values are
    // not checked, so that a repair does not make up errors of its own.
    if (!number || tok.inserted || syntax_error_) return;
    if (ranged && !(tok.value > range_low_ && tok.value < range_high_)) {
      error(MSG_OUT_OF_RANGE, {platform::shown_text(tok.text), format_number(range_low_), format_number(range_high_)}, kStatusValueError,
            true, tok.offset, tok.length);
      return;
    }
    if (number_whole_ && tok.value != std::floor(tok.value)) {
      error(MSG_NOT_WHOLE_NUMBER, {platform::shown_text(tok.text)}, kStatusValueError, true, tok.offset, tok.length);
      return;
    }
    ValueSlot& s = result_.slot(slot);
    s.numeric_value = tok.value;
    s.given = 1;
    if (settings_.trace_semantics) log_.line("SEM: slot " + std::to_string(slot) + " = " + format_number(tok.value));
  }

  void add_element(int kind) {
    std::vector<PendingName> names;
    names.swap(pending_);
    if (selected_ < 0) return;
    bool inserted = false;
    std::vector<std::string> texts;
    for (const PendingName& n : names) {
      inserted = inserted || n.inserted;
      texts.push_back(n.text);
    }
    const std::size_t offset = names.empty() ? last_offset_ : names.front().offset;
    const std::size_t end = names.empty() ? last_offset_ + 1 : names.back().offset + names.back().text.size();
    if (inserted || syntax_error_) {
      pair_.side_failed = true;
      return;
    }
    if (variables_ == nullptr) {
      pair_.side_failed = true;
      if (dataset_failed_) return;  // reported already
      if (!no_dataset_reported_) error(MSG_NO_DATASET, {}, kStatusSyntaxError, true, offset, end - offset);
      no_dataset_reported_ = true;
      return;
    }
    const ListResolution r = resolve_list_element(*variables_, kind, texts, mask_);
    static constexpr int kNumber[] = {0, MSG_UNKNOWN_VARIABLE, MSG_WRONG_TYPE, MSG_BAD_RANGE, MSG_NO_MATCH,
                                      MSG_BAD_GRAMMAR};
    if (r.problem != ListProblem::kNone) {
      pair_.side_failed = true;
      const int number = kNumber[static_cast<int>(r.problem)];
      error(number, {number == MSG_BAD_GRAMMAR ? "list element kind " + std::to_string(kind) : platform::shown_text(r.subject)},
            number == MSG_BAD_GRAMMAR ? kStatusSyntaxError : kStatusValueError, true, offset, end - offset);
      if (number == MSG_WRONG_TYPE && !errors_hidden())
        for (std::int32_t n = 0; n < variables_->variable_count(); ++n)
          if (variables_->variable_name(n) == r.subject) {
            if (const std::string cause = variables_->character_cause(n); !cause.empty())
              log_.message(CATALOG_PARSER, MSG_CHARACTER_CAUSE, {r.subject, cause});
            break;
          }
      return;
    }
    std::vector<std::int32_t>& list = result_.list(selected_);
    list.insert(list.end(), r.numbers.begin(), r.numbers.end());
    pair_.side_count += static_cast<int>(r.numbers.size());
    if (by_collecting_)
      for (std::int32_t n : r.numbers) result_.by_variables().push_back({n, by_descending_});
    if (settings_.trace_semantics) {
      std::string line = "SEM: slot " + std::to_string(selected_) + " +=";
      for (std::int32_t n : r.numbers) line += " " + std::to_string(n);
      log_.line(line);
    }
  }

  // Appends marker -n to the selected list; for PAIRED requests, checks that
  // the side that the marker closes holds a variable.
  void append_marker(int n) {
    if (selected_ < 0) return;
    result_.list(selected_).push_back(-n);
    if (n == PAIR_REQUEST_START) {
      if (pair_.in_request) check_pair_side("right");
      pair_.in_request = true;
      ++pair_.request;
      pair_.side_count = 0;
      pair_.side_failed = false;
    } else if (pair_.in_request && (n == PAIR_CROSS || n == PAIR_ELEMENTWISE)) {
      check_pair_side("left");
    } else if (pair_.in_request && n == PAIR_RIGHT_SIDE) {
      pair_.side_count = 0;
      pair_.side_failed = false;
    } else if (pair_.in_request && n == PAIR_LIST_END) {
      check_pair_side("right");
      pair_.in_request = false;
    }
  }

  void check_pair_side(const char* side) {
    if (pair_.side_count == 0 && !pair_.side_failed && !syntax_error_)
      error(MSG_EMPTY_PAIR_SIDE, {side, std::to_string(pair_.request)}, kStatusValueError, true, last_offset_, 1);
  }

  // The text of data set options, taken whole up to the parenthesis that
  // closes them.
  void take_dataset_options() {
    const auto& tokens = statement_->tokens;
    int depth = 0;
    for (std::size_t i = pos_; i < tokens.size(); ++i) {
      if (tokens[i].kind == RawKind::kStatementEnd) return;
      if (tokens[i].kind == RawKind::kPunct && tokens[i].text == "(") ++depth;
      if (tokens[i].kind == RawKind::kPunct && tokens[i].text == ")" && depth-- == 0) {
        if (i > pos_) {
          const std::size_t from = tokens[pos_].offset;
          dataset_options_ = statement_->source.substr(from, tokens[i].offset - from);
        }
        pos_ = i;
        return;
      }
    }
  }

  void use_dataset(int slot, const OpenedDataset& d) {
    ValueSlot& s = result_.slot(slot);
    s.dataset_handle = d.handle;
    s.given = 1;
    result_.dataset_slot = slot;
    result_.datasets().push_back(d);
    variables_ = d.variables;
  }

  void open_dataset(int slot) {
    if (dataset_name_.empty() || syntax_error_) return;  // a name put in or moved by a repair
    OpenedDataset d;
    std::string reason = "no data sets are available";
    if (datasets_ != nullptr && datasets_->open(dataset_name_, dataset_options_, d, reason)) {
      use_dataset(slot, d);
      return;
    }
    error(MSG_DATASET_NOT_OPENED, {dataset_name_, reason}, kStatusSyntaxError, true, dataset_offset_,
          dataset_name_.size());
    dataset_failed_ = true;
  }

  // Supplies the default data set unless DATA= gave one (or named one that
  // could not be opened: the step must not run on another data set).
  void default_dataset(int slot) {
    if (result_.slot(slot).given || dataset_failed_) return;
    OpenedDataset d;
    if (datasets_ != nullptr && datasets_->default_dataset(d)) use_dataset(slot, d);
  }

  void by_item(int code) {
    if ((code == 1 || code == 3) && by_fresh_) {
      result_.by_variables().clear();
      result_.by_notsorted = false;
      by_fresh_ = false;
    }
    switch (code) {
      case 0: by_collecting_ = false; break;
      case 1: by_collecting_ = true; by_descending_ = false; break;
      case 2: by_descending_ = true; break;
      case 3: result_.by_notsorted = true; break;
      default: grammar_problem("BY item code " + std::to_string(code)); break;
    }
  }

  struct PairCheck {
    bool in_request = false;
    int request = 0;
    int side_count = 0;
    bool side_failed = false;
  };

  const GrammarView& g_;
  DatasetSource* datasets_;
  ParserLog& log_;
  ParserSettings settings_;
  ParseResult& result_;
  int first_line_;

  int t_endjb_ = 0, t_namex_ = 0, t_qs_ = 0, t_int_ = 0, t_nbr_ = 0, t_compound_ = 0, t_fmt_ = 0;
  int t_date_ = 0, t_time_ = 0, t_datetime_ = 0, t_missing_ = 0, t_vliteral_ = 0;
  std::unordered_map<std::string, int> keywords_;

  const ScannedStatement* statement_ = nullptr;
  int statement_errors_ = 0;  // errors of the statement so far
  std::size_t pos_ = 0;
  std::deque<std::int16_t> queue_;  // terminals inserted by a repair, still to match
  Stack stack_;
  bool syntax_error_ = false;
  std::size_t last_offset_ = 0;
  const ScannedStatement* line_ends_of_ = nullptr;  // the statement line_ends_ belongs to
  std::vector<std::size_t> line_ends_;               // offsets of its line ends

  // State the action markers leave for the tokens that follow.
  int selected_ = -1;
  int mask_ = LIST_ANY_TYPE;
  bool new_list_ = false;
  bool expect_name_ = false;
  std::vector<PendingName> pending_;
  int number_slot_ = -1;
  bool number_whole_ = false;
  bool range_active_ = false;
  double range_low_ = 0, range_high_ = 0;
  bool expect_dataset_name_ = false;
  std::string dataset_name_, dataset_options_;
  std::size_t dataset_offset_ = 0;
  const DatasetVariables* variables_ = nullptr;
  bool no_dataset_reported_ = false;
  bool dataset_failed_ = false;
  bool by_fresh_ = false, by_collecting_ = false, by_descending_ = false;
  PairCheck pair_;
};

}  // namespace

std::string describe_terminal(const GrammarView& g, int t) {
  const std::string_view text = g.token_text(t);
  if (t <= g.token_class_count()) {
    static const std::map<std::string, std::string, std::less<>> kClasses = {
        {"ENDJB", "\";\""},           {"NAMEX", "a name"},
        {"QS", "a quoted string"},    {"INT", "an integer"},
        {"NBR", "a number"},          {"COMPOUND", "a two-level name"},
        {"FMT", "a format name"},     {"DATE", "a date constant"},
        {"TIME", "a time constant"},  {"DATETIME", "a datetime constant"},
        {"MISSING", "a missing value"}, {"VLITERAL", "a name literal"}};
    const auto it = kClasses.find(text);
    return it == kClasses.end() ? std::string() : it->second;
  }
  if (t == g.end_marker()) return std::string();
  return "\"" + plain_spelling(text) + "\"";
}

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
  Run(grammar_, datasets_, log_, settings_, result).parse(text);
}

}  // namespace zav::parser
