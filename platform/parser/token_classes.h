// Token classification: which grammar terminal a raw token of the scanner
// stands for. A word is a keyword where the grammar takes that keyword and
// a name elsewhere; a sign before a number is the number's sign where the
// grammar takes a number and not the punctuation. Also the spelling of a
// terminal for a user, as messages show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/grammar_view.h"
#include "parser/parse_stack.h"
#include "parser/scanner.h"

namespace platform::parser {

// One look-ahead token: its terminal, where it came from and its value.
struct Token {
  int terminal = 0;           // 0: the raw token stands for no terminal
  std::string text;
  double value = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t raw_count = 0;  // raw tokens it takes (2 for a joined sign)
  bool inserted = false;      // put in by a repair
  bool at_end = false;        // the end marker after the statement's tokens
  const RawToken* raw = nullptr;
};

class TokenClassifier {
 public:
  // Finds the grammar's token classes (names, numbers, strings...) and its
  // keywords by their texts.
  explicit TokenClassifier(const GrammarView& grammar);

  // The terminals raw token `index` of `s` can stand for, in order of
  // preference; one token of terminal 0 when it stands for none.
  std::vector<Token> readings(const ScannedStatement& s, std::size_t index) const;

  // The first reading of raw token `index` that `stack` takes, else the
  // first reading: keywords where the grammar takes them, names where it
  // takes only a name, a sign joined to its number where it takes a number.
  Token classify(const ScannedStatement& s, std::size_t index, const ParseStack& stack, RepairWork* work) const;

  // The end marker after the statement's last token.
  Token end_token(const ScannedStatement& s) const;

  // Terminal `t` put in by a repair, in front of raw token `index`.
  Token inserted_token(const ScannedStatement& s, std::size_t index, int t) const;

  // Whether terminal `t` carries a number: an integer, a number, or a
  // date, time or datetime constant.
  bool is_number(int t) const;

 private:
  const GrammarView& g_;
  int t_endjb_ = 0, t_namex_ = 0, t_qs_ = 0, t_int_ = 0, t_nbr_ = 0, t_compound_ = 0, t_fmt_ = 0;
  int t_date_ = 0, t_time_ = 0, t_datetime_ = 0, t_missing_ = 0, t_vliteral_ = 0;
  std::unordered_map<std::string, int> keywords_;  // plain spelling -> terminal
};

// A keyword's spelling for matching and showing: upper case, without the
// '$' that marks the grammar's alias spellings.
std::string plain_spelling(std::string_view text);

// Spelling of terminal t for a user: punctuation and keywords in quotes
// (without the grammar's '$' alias marks), token classes in words.
std::string describe_terminal(const GrammarView& grammar, int t);

// Per terminal (indexed by number), whether its keyword spells again what
// another keyword says: marked with '$' in the grammar, or a later one of
// the one-keyword alternatives of a nonterminal that do the same (the same
// actions), as HO is of H0 and CHAR of CHARACTER. Token classes are never
// aliases.
std::vector<bool> alias_spellings(const GrammarView& grammar);

}  // namespace platform::parser
