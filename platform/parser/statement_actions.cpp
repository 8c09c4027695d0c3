// Statement actions: the host's side of the grammar's action markers, and
// the checks of the values, variables and data sets they store.
#include "parser/statement_actions.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/shown_text.h"
#include "parser/near_words.h"
#include "parser/variable_lists.h"

namespace platform::parser {
namespace {

// The name of an action code some production uses; the others never run.
const char* action_name(int code) {
  switch (code) {
// Actions marked as used in the .def file each become a case that returns their own name as text;
// the unused ones expand to nothing and so end in the default.
#define ZAV_GRAMMAR_ACTION(name, code) \
  case zav::name:                      \
    return #name;
#define ZAV_GRAMMAR_ACTION_UNUSED(name, code)
#include "zav/grammar_actions.def"
    default: return "unused action";
  }
}

// Whether `code` is one of the host's action codes, used or not.
[[maybe_unused]] bool known_action_code(int code) {
  switch (code) {
#define ZAV_GRAMMAR_ACTION(name, code) case code:
#include "zav/grammar_actions.def"
#include "zav/verify.h"
      return true;
    default: return false;
  }
}

// Fifteen significant digits without trailing zeros: 0.05 prints as "0.05" and 100 as "100". The
// longest text this format gives for a double fits well within the buffer.
std::string format_number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

}  // namespace

// The references and the `datasets` pointer are kept, not copied, so what they name must outlive
// this object. The cursor is shared with the caller: take_dataset_options() moves it.
StatementActions::StatementActions(const GrammarView& g, const TokenClassifier& tokens, DatasetSource* datasets,
                                   ParserLog& log, bool trace, ParseResult& result, ErrorDisplay& errors,
                                   StatementCursor& cursor)
    : g_(g), tokens_(tokens), datasets_(datasets), log_(log), trace_(trace), result_(result), errors_(errors),
      cursor_(cursor) {}

// Only the syntax error and the PAIRED check are per unit. The data set and its failure flags
// carry over, because a later statement's lists are resolved against the data set an earlier one
// opened.
void StatementActions::begin_unit() {
  syntax_error_ = false;
  pair_ = {};
}

// Each request is good for one token and is dropped as it is served. At most one is served per
// token, the data set name first; a token nobody asked for only moves last_offset_.
void StatementActions::take(const Token& tok) {
  last_offset_ = tok.offset;
  if (expect_dataset_name_) {
    expect_dataset_name_ = false;
    // The empty name of an inserted token makes open_dataset() return without an error.
    dataset_name_ = tok.inserted ? std::string() : tok.text;
    dataset_offset_ = tok.offset;
  } else if (expect_name_) {
    expect_name_ = false;
    pending_.push_back({tok.text, tok.offset, tok.inserted});
  } else if (number_slot_ >= 0) {
    store_number(tok);
  }
}

// Callers read args[0] to args[n - 1] only after this returns true; a short argument list is
// reported and the action skipped.
bool StatementActions::need_args(std::span<const std::int16_t> args, std::size_t n, int code) {
  if (args.size() >= n) return true;
  errors_.grammar_problem(std::string(action_name(code)) + " has too few arguments");
  return false;
}

bool StatementActions::slot_ok(int slot, int code) {
  if (slot >= 0 && slot < result_.slot_count()) return true;
  // Before the procedure statement there are no slots yet; that error is
  // reported once, at the end.
  if (result_.slot_count() == 0) return false;
  errors_.grammar_problem(std::string(action_name(code)) + " names slot " + std::to_string(slot) + " of " +
                          std::to_string(result_.slot_count()));
  return false;
}

// Some actions only leave a request for the tokens that follow, others use what those tokens left.
// For a list element, ACT_VARIABLE_NAME must come before its token, take() then stores the name in
// pending_, and ACT_ADD_ELEMENT resolves the names collected so far.
void StatementActions::execute(int marker) {
  ZAV_ASSERT(marker >= 1);
  const int code = g_.action_code(marker);
  ZAV_ASSERT(known_action_code(code));
  const auto args = g_.action_args(marker);
  if (trace_) {
    std::string line = "SEM: marker " + std::to_string(marker) + " " + action_name(code) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + std::to_string(args[i]);
    log_.line(line + ")");
  }
  switch (code) {
    case zav::ACT_PROC_BEGIN:
    case zav::ACT_PROC_END:
    case zav::ACT_SCANNER_MODE:  // this host's scanner needs no modes
      break;
    case zav::ACT_NEW_LIST:
      // Nothing is cleared yet, since no slot is chosen here: new_list_ makes the next
      // ACT_SELECT_LIST empty its list, and by_fresh_ makes the next BY item of code 1 or 3 drop
      // the earlier BY variables.
      new_list_ = true;
      by_fresh_ = true;
      break;
    case zav::ACT_SLOT_COUNT:
      if (need_args(args, 1, code) && !result_.set_slot_count(args[0]))
        errors_.grammar_problem("slot count " + std::to_string(args[0]));
      break;
    case zav::ACT_SET_FLAG:
      if (!need_args(args, 1, code)) break;
      if (args[0] < 0 || args[0] >= ParseResult::kFlagCount) {
        errors_.grammar_problem("flag " + std::to_string(args[0]));
        break;
      }
      result_.set_flag(args[0]);
      break;
    case zav::ACT_STORE_NUMBER:
      if (!need_args(args, 1, code) || !slot_ok(args[0], code)) break;
      number_slot_ = args[0];
      // The second argument is optional; without it a fraction is accepted.
      number_whole_ = args.size() > 1 && args[1] == 1;
      break;
    case zav::ACT_NUMBER_RANGE:
      if (!need_args(args, 2, code)) break;
      // Holds for the next number only: store_number() drops the range after one use.
      range_active_ = true;
      range_low_ = args[0];
      range_high_ = args[1];
      break;
    case zav::ACT_SELECT_LIST:
      if (!need_args(args, 2, code) || !slot_ok(args[0], code)) break;
      selected_ = args[0];
      mask_ = args[1];
      // Set on selection, so the slot counts as given even if no element is stored after it.
      result_.slot(selected_).given = 1;
      // Without an ACT_NEW_LIST before it, a selection adds to what the list already holds.
      if (new_list_) result_.list(selected_).clear();
      new_list_ = false;
      break;
    case zav::ACT_VARIABLE_NAME:
      expect_name_ = true;
      break;
    case zav::ACT_ADD_ELEMENT:
      if (need_args(args, 1, code)) add_element(args[0]);
      break;
    case zav::ACT_APPEND_MARKER:
      if (need_args(args, 1, code)) append_marker(args[0]);
      break;
    case zav::ACT_DATASET_NAME:
      expect_dataset_name_ = true;
      // Cleared so that a name without options does not pick up those of an earlier data set.
      dataset_name_.clear();
      dataset_options_.clear();
      break;
    case zav::ACT_DATASET_OPTIONS:
      if (need_args(args, 1, code) && args[0] == 2) take_dataset_options();
      break;
    case zav::ACT_OPEN_DATASET:
      if (need_args(args, 1, code) && slot_ok(args[0], code)) open_dataset(args[0]);
      break;
    case zav::ACT_DEFAULT_DATASET:
      if (need_args(args, 1, code) && slot_ok(args[0], code)) default_dataset(args[0]);
      break;
    case zav::ACT_BY_ITEM:
      if (need_args(args, 1, code)) by_item(args[0]);
      break;
    default:
      break;  // codes the grammar carries but no production uses
  }
}

void StatementActions::store_number(const Token& tok) {
  const int slot = number_slot_;
  // Both requests are dropped before any check, so a rejected number leaves nothing waiting for a
  // later token. On rejection the slot keeps its former value.
  number_slot_ = -1;
  const bool ranged = range_active_;
  range_active_ = false;
  // After a syntax error the statement is wrong already; its values are
  // not checked, so that a repair does not make up errors of its own.
  if (!tokens_.is_number(tok.terminal) || tok.inserted || syntax_error_) return;
  // Both bounds are exclusive: with a range of 0 to 1, 0.05 passes while 0 and 1 are errors.
  if (ranged && !(tok.value > range_low_ && tok.value < range_high_)) {
    errors_.error(MSG_OUT_OF_RANGE, {platform::shown_text(tok.text), format_number(range_low_), format_number(range_high_)},
                  kStatusValueError, true, tok.offset, tok.length);
    return;
  }
  if (number_whole_ && tok.value != std::floor(tok.value)) {
    errors_.error(MSG_NOT_WHOLE_NUMBER, {platform::shown_text(tok.text)}, kStatusValueError, true, tok.offset,
                  tok.length);
    return;
  }
  zav::ValueSlot& s = result_.slot(slot);
  s.numeric_value = tok.value;
  s.given = 1;
  if (trace_) log_.line("SEM: slot " + std::to_string(slot) + " = " + format_number(tok.value));
}

void StatementActions::add_element(int kind) {
  std::vector<PendingName> names;
  // Emptied before any return, so the names of a failed element cannot join the next one.
  names.swap(pending_);
  if (selected_ < 0) return;
  bool inserted = false;
  std::vector<std::string> texts;
  for (const PendingName& n : names) {
    inserted = inserted || n.inserted;
    texts.push_back(n.text);
  }
  // The error covers the first name through the last: names "A" at 4 and "B10" at 8 give 4 to 11,
  // a length of 7. Without names it covers one character at the last token matched.
  const std::size_t offset = names.empty() ? last_offset_ : names.front().offset;
  const std::size_t end = names.empty() ? last_offset_ + 1 : names.back().offset + names.back().text.size();
  if (inserted || syntax_error_) {
    // Tells check_pair_side() that the side was not simply left empty, so it adds no error of its
    // own.
    pair_.side_failed = true;
    return;
  }
  if (variables_ == nullptr) {
    pair_.side_failed = true;
    if (dataset_failed_ || dataset_unchecked_) return;  // reported already, or a repair's
    if (!no_dataset_reported_) errors_.error(MSG_NO_DATASET, {}, kStatusSyntaxError, true, offset, end - offset);
    no_dataset_reported_ = true;
    return;
  }
  const ListResolution r = resolve_list_element(*variables_, kind, texts, mask_);
  // Indexed by the value of ListProblem, so the entries must keep the order of its enumerators,
  // and a new one needs its entry here.
  static constexpr int kNumber[] = {0, MSG_UNKNOWN_VARIABLE, MSG_WRONG_TYPE, MSG_BAD_RANGE, MSG_NO_MATCH,
                                    MSG_BAD_GRAMMAR};
  if (r.problem != ListProblem::kNone) {
    pair_.side_failed = true;
    ZAV_ASSERT(static_cast<std::size_t>(r.problem) < std::size(kNumber));
    const int number = kNumber[static_cast<int>(r.problem)];
    std::string near;
    if (number == MSG_UNKNOWN_VARIABLE) {  // a misspelt variable of the data set, most likely
      std::vector<std::string> names;
      for (std::int32_t n = 0; n < variables_->variable_count(); ++n) names.emplace_back(variables_->variable_name(n));
      near = nearest_word(r.subject, names);
    }
    if (!near.empty())
      errors_.error(MSG_UNKNOWN_VARIABLE_NEAR, {platform::shown_text(r.subject), platform::shown_text(near)},
                    kStatusValueError, true, offset, end - offset);
    else
      errors_.error(number,
                    {number == MSG_BAD_GRAMMAR ? "list element kind " + std::to_string(kind)
                                               : platform::shown_text(r.subject)},
                    number == MSG_BAD_GRAMMAR ? kStatusSyntaxError : kStatusValueError, true, offset, end - offset);
    // The resolution gives the variable's name but not its number, so the number is looked up
    // again to ask for the cause.
    if (number == MSG_WRONG_TYPE && !errors_.errors_hidden())
      for (std::int32_t n = 0; n < variables_->variable_count(); ++n)
        if (variables_->variable_name(n) == r.subject) {
          if (const std::string cause = variables_->character_cause(n); !cause.empty())
            errors_.note(MSG_CHARACTER_CAUSE, {r.subject, cause});
          break;
        }
    return;
  }
  std::vector<std::int32_t>& list = result_.list(selected_);
  list.insert(list.end(), r.numbers.begin(), r.numbers.end());
  // Counts variables, not elements: a range that resolves to three variables adds 3.
  pair_.side_count += static_cast<int>(r.numbers.size());
  if (by_collecting_)
    for (std::int32_t n : r.numbers) result_.by_variables().push_back({n, by_descending_});
  if (trace_) {
    std::string line = "SEM: slot " + std::to_string(selected_) + " +=";
    for (std::int32_t n : r.numbers) line += " " + std::to_string(n);
    log_.line(line);
  }
}

// Appends marker -n to the selected list; for PAIRED requests, checks that
// the side that the marker closes holds a variable.
void StatementActions::append_marker(int n) {
  if (selected_ < 0) return;
  // Stored negated so that the sign tells markers from variable numbers, which start at 0.
  result_.list(selected_).push_back(-n);
  if (n == zav::PAIR_REQUEST_START) {
    // A new request also ends the one before it, whose right side has no other marker to close it.
    if (pair_.in_request) check_pair_side("right");
    pair_.in_request = true;
    ++pair_.request;
    pair_.side_count = 0;
    pair_.side_failed = false;
  } else if (pair_.in_request && (n == zav::PAIR_CROSS || n == zav::PAIR_ELEMENTWISE)) {
    check_pair_side("left");
  } else if (pair_.in_request && n == zav::PAIR_RIGHT_SIDE) {
    // Starts the count afresh; otherwise the left side's variables would hide an empty right side.
    pair_.side_count = 0;
    pair_.side_failed = false;
  } else if (pair_.in_request && n == zav::PAIR_LIST_END) {
    check_pair_side("right");
    pair_.in_request = false;
  }
}

void StatementActions::check_pair_side(const char* side) {
  if (pair_.side_count == 0 && !pair_.side_failed && !syntax_error_)
    errors_.error(MSG_EMPTY_PAIR_SIDE, {side, std::to_string(pair_.request)}, kStatusValueError, true, last_offset_,
                  1);
}

// The text of data set options, taken whole up to the parenthesis that
// closes them; the parse goes on at that parenthesis.
void StatementActions::take_dataset_options() {
  const ScannedStatement& s = *cursor_.statement;
  const auto& tokens = s.tokens;
  const std::size_t pos = cursor_.pos;
  int depth = 0;
  for (std::size_t i = pos; i < tokens.size(); ++i) {
    // No closing parenthesis: the cursor and the options stay as they were.
    if (tokens[i].kind == RawKind::kStatementEnd) return;
    if (tokens[i].kind == RawKind::kPunct && tokens[i].text == "(") ++depth;
    // The depth is compared before it is lowered. In `WHERE=(X>1))` the first ")" finds 1 and
    // leaves 0, the second finds 0 and ends the options, giving `WHERE=(X>1)`.
    if (tokens[i].kind == RawKind::kPunct && tokens[i].text == ")" && depth-- == 0) {
      if (i > pos) {
        const std::size_t from = tokens[pos].offset;
        // Cut from the source rather than joined from tokens, whose text has lost its quotes and
        // spacing.
        dataset_options_ = s.source.substr(from, tokens[i].offset - from);
      }
      cursor_.pos = i;
      return;
    }
  }
}

void StatementActions::use_dataset(int slot, const OpenedDataset& d) {
  zav::ValueSlot& s = result_.slot(slot);
  s.dataset_handle = d.handle;
  s.given = 1;
  result_.dataset_slot = slot;
  result_.datasets().push_back(d);
  // From here on list elements can be resolved. The pointer is borrowed, so the variables must
  // stay alive as long as lists are read.
  variables_ = d.variables;
}

void StatementActions::open_dataset(int slot) {
  if (dataset_name_.empty()) return;  // a name put in by a repair
  if (syntax_error_) {  // a name a repair may have moved or made
    // Keeps add_element() from reporting a missing data set for the lists that follow.
    dataset_unchecked_ = true;
    return;
  }
  const Result<OpenedDataset> opened = datasets_ != nullptr ? datasets_->open(dataset_name_, dataset_options_)
                                                            : Failure{"no data sets are available"};
  if (opened) {
    use_dataset(slot, opened.value());
    return;
  }
  errors_.error(MSG_DATASET_NOT_OPENED, {dataset_name_, opened.error().why}, kStatusSyntaxError, true, dataset_offset_,
                dataset_name_.size());
  // Stops default_dataset() from supplying another data set and add_element() from reporting the
  // failure again.
  dataset_failed_ = true;
}

// Supplies the default data set unless DATA= gave one (or named one that
// could not be opened: the step must not run on another data set).
void StatementActions::default_dataset(int slot) {
  if (result_.slot(slot).given || dataset_failed_) return;
  OpenedDataset d;
  // Finding no default is no error here; the first list element that needs a data set reports it.
  if (datasets_ != nullptr && datasets_->default_dataset(d)) use_dataset(slot, d);
}

void StatementActions::by_item(int code) {
  // Only the first item after ACT_NEW_LIST clears, so the later items of the same BY statement add
  // up.
  if ((code == 1 || code == 3) && by_fresh_) {
    result_.by_variables().clear();
    result_.by_notsorted = false;
    by_fresh_ = false;
  }
  switch (code) {
    case 0: by_collecting_ = false; break;
    // Resets the direction, so code 2 must follow code 1: the codes 1, 2 before X and 1 before Y
    // make X descending and Y ascending.
    case 1: by_collecting_ = true; by_descending_ = false; break;
    case 2: by_descending_ = true; break;
    case 3: result_.by_notsorted = true; break;
    default: errors_.grammar_problem("BY item code " + std::to_string(code)); break;
  }
}

}  // namespace platform::parser
