// Token classification: the readings of a raw token as grammar terminals,
// the choice among them by what the parser's stack takes, and the user's
// spelling of a terminal.
#include "parser/token_classes.h"
#include "zav/verify.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace platform::parser {

// Drops each '$' wherever it stands and upper-cases the rest, so "$ho" becomes "HO". Keyword table
// and lookups both go through here, which is what makes matching ignore case; changing one side
// alone would lose keywords.
std::string plain_spelling(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '$') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Relies on the grammar's numbering: token classes are 1 to token_class_count(), and keywords and
// punctuation follow. The grammar is kept by reference and must outlive the classifier.
TokenClassifier::TokenClassifier(const GrammarView& g) : g_(g) {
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
  // emplace keeps the first entry, so where two terminals share a plain spelling the lower number
  // wins.
  for (int t = classes + 1; t < g.terminal_count(); ++t) keywords_.emplace(plain_spelling(g.token_text(t)), t);
}

// The order of the result matters, because classify() takes the first reading that fits. Each
// token points into s.tokens, so the statement must stay alive and unmoved while the tokens are in
// use.
std::vector<Token> TokenClassifier::readings(const ScannedStatement& s, std::size_t index) const {
  ZAV_ASSERT(index < s.tokens.size());
  const RawToken& raw = s.tokens[index];
  Token base;
  base.text = raw.text;
  base.value = raw.value;
  base.offset = raw.offset;
  base.length = raw.length;
  base.raw_count = 1;
  base.raw = &raw;
  std::vector<Token> out;
  auto add = [&](int terminal) {
    // 0 is what keyword() gives for a text the grammar lacks; skipping it lets the empty check at
    // the end see that nothing matched.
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
      // Keyword before name: a word that is also a keyword gets both readings and counts as a name
      // only where the stack refuses the keyword.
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
      // The joined number comes after the plain sign, so it is chosen only where the stack does
      // not take the sign itself.
      if (raw.sign_joins && index + 1 < s.tokens.size()) {
        // The sign and the number that directly follows it as one number.
        const RawToken& number = s.tokens[index + 1];
        Token t = base;
        // Any kind but kInteger counts as NBR here, so sign_joins must be set only when a number
        // follows.
        t.terminal = number.kind == RawKind::kInteger ? t_int_ : t_nbr_;
        t.text = (raw.text == "-" ? "-" : "") + number.text;
        t.value = raw.text == "-" ? -number.value : number.value;
        // Measured from the sign's start to the number's end: a "-" at offset 10 and "5" at 11
        // give 11 + 1 - 10 = 2. A plus sign is left out of the text but still counted in the
        // length.
        t.length = number.offset + number.length - raw.offset;
        t.raw_count = 2;
        if (t.terminal != 0) out.push_back(t);
      }
      break;
    case RawKind::kInvalid: break;
  }
  // Keeps the result from ever being empty, which classify() needs for its front().
  if (out.empty()) {  // no terminal at all: only a deletion can pass it
    Token t = base;
    t.terminal = 0;
    out.push_back(t);
  }
  for ([[maybe_unused]] const Token& t : out) ZAV_ASSERT(t.terminal == 0 || g_.is_terminal(t.terminal));
  return out;
}

// Tries the readings in order against a stack it cannot change. When none fits, the caller still
// gets the first, so a returned token is no proof that the stack takes it. Advance by raw_count,
// not by one, or a number joined to its sign is read twice.
Token TokenClassifier::classify(const ScannedStatement& s, std::size_t index, const ParseStack& st,
                                RepairWork* work) const {
  std::vector<Token> options = readings(s, index);
  for (const Token& t : options)
    if (takes(g_, st, t.terminal, work)) return t;
  return options.front();
}

// Leaves raw null and raw_count 0: the end marker stands for no raw token.
Token TokenClassifier::end_token(const ScannedStatement& s) const {
  Token t;
  t.terminal = g_.end_marker();
  t.at_end = true;
  t.offset = s.source.size();
  return t;
}

// raw_count stays 0, so passing this token uses up nothing of the statement. An index past the
// last token places it at the end of the source.
Token TokenClassifier::inserted_token(const ScannedStatement& s, std::size_t index, int terminal) const {
  ZAV_ASSERT(g_.is_terminal(terminal));
  Token t;
  t.terminal = terminal;
  t.inserted = true;
  t.text = describe_terminal(g_, terminal);
  t.offset = index < s.tokens.size() ? s.tokens[index].offset : s.source.size();
  return t;
}

bool TokenClassifier::is_number(int t) const {
  // A class the grammar lacks may be held as 0, so without the first test terminal 0 could compare
  // equal to it and pass for a number.
  return t != 0 && (t == t_int_ || t == t_nbr_ || t == t_date_ || t == t_time_ || t == t_datetime_);
}

std::string describe_terminal(const GrammarView& g, int t) {
  const std::string_view text = g.token_text(t);
  if (t <= g.token_class_count()) {
    // std::less<> lets find() take the string_view without building a string.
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
  // The end marker has no spelling to show, so callers must be ready for an empty string, as for a
  // class not in the table.
  if (t == g.end_marker()) return std::string();
  return "\"" + plain_spelling(text) + "\"";
}

// Works in two steps: the '$' marks first, then a walk over the nonterminals comparing their
// one-keyword alternatives. The extra slot lets terminal numbers index the vector directly.
std::vector<bool> alias_spellings(const GrammarView& g) {
  std::vector<bool> alias(static_cast<std::size_t>(g.terminal_count()) + 1, false);
  // The action markers of a production's right side, as codes and arguments,
  // when its one symbol is terminal t; empty optional otherwise.
  auto single_keyword = [&](int production, int t) -> std::optional<std::vector<std::int16_t>> {
    std::vector<std::int16_t> actions;
    bool seen = false;
    // Fails on a second symbol, a repeated t or no keyword at all. Where an action stands relative
    // to the keyword is not recorded, so an action before it equals the same action after it.
    for (const std::int16_t symbol : g.rhs_reversed(production)) {
      if (symbol < 0) {
        actions.push_back(static_cast<std::int16_t>(g.action_code(-symbol)));
        for (const std::int16_t a : g.action_args(-symbol)) actions.push_back(a);
        // Without the separator, code 5 with argument 7 and the two bare codes 5 and 7 would both
        // read 5, 7.
        actions.push_back(-1);  // between one action's arguments and the next's
      } else if (symbol == t && !seen) {
        seen = true;
      } else {
        return std::nullopt;
      }
    }
    if (!seen) return std::nullopt;
    return actions;
  };
  // Must run before the walk, which skips marked terminals; otherwise a '$' spelling with a lower
  // production number could turn the unmarked keyword into the alias.
  for (int t = g.token_class_count() + 1; t < g.terminal_count(); ++t)
    if (g.token_text(t).find('$') != std::string_view::npos) alias[t] = true;
  // Every nonterminal the goal reaches, each visited once: the descriptor
  // gives no count of them.
  std::vector<int> pending{g.goal()};
  // Nonterminals are entered when queued, not when taken off, so a recursive grammar queues each
  // one once and the walk ends.
  std::vector<int> visited{g.goal()};
  while (!pending.empty()) {
    const int symbol = pending.back();
    pending.pop_back();
    // The first spelling (by production number) of each meaning is the main one.
    std::vector<std::pair<int, std::vector<std::int16_t>>> spellings;  // production, actions
    std::vector<int> terminals;
    for (int t = 1; t <= g.terminal_count(); ++t) {
      const int production = g.predict(symbol, t);
      if (production == 0) continue;
      // Done before the skip below, so that nonterminals reached only through token classes or
      // marked spellings are still walked.
      for (const std::int16_t next : g.rhs_reversed(production))
        if (g.is_nonterminal(next) && std::find(visited.begin(), visited.end(), next) == visited.end()) {
          visited.push_back(next);
          pending.push_back(next);
        }
      if (t <= g.token_class_count() || t == g.end_marker() || alias[t]) continue;
      if (auto actions = single_keyword(production, t)) {
        spellings.emplace_back(production, std::move(*actions));
        // Kept in step with spellings: index i names the same alternative in both.
        terminals.push_back(t);
      }
    }
    // Marks a spelling when an equal one has a lower production number. With productions 12, 15
    // and 20 doing the same, 15 and 20 become aliases and 12 stays.
    for (std::size_t i = 0; i < spellings.size(); ++i)
      for (std::size_t j = 0; j < spellings.size(); ++j)
        if (spellings[j].second == spellings[i].second && spellings[j].first < spellings[i].first)
          alias[terminals[i]] = true;
  }
  return alias;
}

}  // namespace platform::parser
