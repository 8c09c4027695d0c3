// Building blocks for describing tables with listed rows (two-sample and
// crossover): constexpr makers of columns (name, label, form, options that
// keep them, cell or shown quantity, width) and of row texts, shared by the
// design descriptions so that each reads as its table layout.
#pragma once

#include "tables/column_spec.h"

namespace zav::tables::listed {

using Q = Quantity;

// A numeric column showing `quantity`.
constexpr ColumnSpec number(const char* name, int16_t label, ColumnForm form, Quantity quantity,
                            uint8_t condition = ALWAYS, PrintRule print = PrintRule::none) {
  ColumnSpec c{name, label, form, condition};
  c.print = print;
  c.quantity = quantity;
  return c;
}

constexpr ColumnSpec stat(const char* name, int16_t label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::statistic, q, condition);
}

constexpr ColumnSpec plain(const char* name, int16_t label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::plain, q, condition);
}

constexpr ColumnSpec printed(const char* name, int16_t label, Quantity q, uint8_t condition, PrintRule print) {
  return number(name, label, ColumnForm::plain_print, q, condition, print);
}

// The "Probt" column with its header message by SIDES (two, lower, upper).
constexpr ColumnSpec probt(int16_t two, int16_t lower, int16_t upper, Quantity q) {
  ColumnSpec c = number("Probt", 0, ColumnForm::pvalue, q);
  c.header_by_sides[0] = two;
  c.header_by_sides[1] = lower;
  c.header_by_sides[2] = upper;
  return c;
}

// A character column whose rows give its texts.
constexpr ColumnSpec text(const char* name, int16_t label, int8_t cell, WidthRule width, uint8_t condition = ALWAYS,
                          int16_t m0 = 0, int16_t m1 = 0, int16_t m2 = 0) {
  ColumnSpec c{name, label, ColumnForm::text, condition, cell, TextRole::none, width};
  c.messages[0] = m0;
  c.messages[1] = m1;
  c.messages[2] = m2;
  return c;
}

// The lead column of every table of a design.
constexpr ColumnSpec lead(const char* name, int16_t label, WidthRule width, const char* print_attribute) {
  ColumnSpec c{name, label, ColumnForm::lead, ALWAYS, 0, TextRole::first_name, width};
  c.print_attribute = print_attribute;
  return c;
}

constexpr ColumnSpec comparator(const char* name, int8_t cell, TextRole role) {
  return ColumnSpec{name, 0, ColumnForm::comparator, ALWAYS, cell, role, WidthRule::one};
}

constexpr ColumnSpec assessment(int8_t cell) {
  ColumnSpec c{"Assessment", 741, ColumnForm::text, ALWAYS, cell, TextRole::assessment, WidthRule::messages};
  c.messages[0] = 501;
  c.messages[1] = 502;
  c.messages[2] = 503;
  return c;
}

// Row texts.
constexpr RowText say(int8_t cell, const char* literal, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::literal, 0, literal, condition};
}
constexpr RowText message(int8_t cell, int16_t number, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::message, number, nullptr, condition};
}
constexpr RowText difference(int8_t cell) { return RowText{cell, TextKind::difference}; }
constexpr RowText class_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::class_label, k}; }
constexpr RowText treatment_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_label, k}; }
constexpr RowText response_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::response_name, k}; }
constexpr RowText treatment_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_name, k}; }

}  // namespace zav::tables::listed
