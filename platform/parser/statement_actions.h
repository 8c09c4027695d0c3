// Statement actions: what the grammar's action markers do as the parser
// reaches them, and the values of the matched tokens they ask for, stored
// into the ParseResult: option flags, numbers (checked against their range),
// variable list elements (resolved against the data set), PAIRED requests
// (each side must hold a variable), the data set opened by DATA= or by
// default, and the BY statement. After a syntax error a statement's names,
// numbers and data set are not checked, so that a repair causes no errors of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "parser/dataset_variables.h"
#include "parser/error_display.h"
#include "parser/grammar_view.h"
#include "parser/parse_result.h"
#include "parser/parser_messages.h"
#include "parser/scanner.h"
#include "parser/token_classes.h"

namespace platform::parser {

// Where the parse stands: the statement and its next raw token. The data
// set options action moves it past the options it takes as text.
struct StatementCursor {
  const ScannedStatement* statement = nullptr;
  std::size_t pos = 0;
};

class StatementActions {
 public:
  // `datasets` may be null (then DATA= fails and there is no default);
  // `trace` writes what each marker does and stores (SEM: lines).
  StatementActions(const GrammarView& grammar, const TokenClassifier& tokens, DatasetSource* datasets,
                   ParserLog& log, bool trace, ParseResult& result, ErrorDisplay& errors, StatementCursor& cursor);

  // A statement unit begins: no syntax error yet, no PAIRED request open.
  void begin_unit();
  // The unit has a syntax error: its values are no longer checked or kept.
  void mark_syntax_error() { syntax_error_ = true; }

  // Carries out action marker `marker` (1-based).
  void execute(int marker);

  // Token `tok` was matched: its text or value goes where the last markers
  // asked for it.
  void take(const Token& tok);

 private:
  struct PendingName {  // a variable name read for the list element being built
    std::string text;
    std::size_t offset = 0;
    bool inserted = false;
  };
  struct PairCheck {
    bool in_request = false;
    int request = 0;
    int side_count = 0;
    bool side_failed = false;
  };

  bool need_args(std::span<const std::int16_t> args, std::size_t n, int code);
  bool slot_ok(int slot, int code);
  void store_number(const Token& tok);
  void add_element(int kind);
  void append_marker(int n);
  void check_pair_side(const char* side);
  void take_dataset_options();
  void use_dataset(int slot, const OpenedDataset& d);
  void open_dataset(int slot);
  void default_dataset(int slot);
  void by_item(int code);

  const GrammarView& g_;
  const TokenClassifier& tokens_;
  DatasetSource* datasets_;
  ParserLog& log_;
  bool trace_;
  ParseResult& result_;
  ErrorDisplay& errors_;
  StatementCursor& cursor_;

  bool syntax_error_ = false;
  std::size_t last_offset_ = 0;  // of the last token matched

  // State the action markers leave for the tokens that follow.
  int selected_ = -1;
  int mask_ = zav::LIST_ANY_TYPE;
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
  // A DATA= name left unopened after a syntax error: the lists after it are
  // not resolved, for want of the data set, and say nothing of it.
  bool dataset_unchecked_ = false;
  bool by_fresh_ = false, by_collecting_ = false, by_descending_ = false;
  PairCheck pair_;
};

}  // namespace platform::parser
