// Helpers that every design's definition tests share: the expected column
// names of a table split into words, the forms a column takes, the checks of
// each form (check_form, with what a design decides about it) and of each
// column's label, cell and widths.
#pragma once

#include <string>
#include <vector>

#include "output/output_system.h"

namespace table_test {

// The form of a defined column: what its attributes and format look like.
enum class Form {
  lead,         // the variable column that leads a row, with its _print flag
  text,         // a character column sized to its widest text
  statistic,    // a formatted statistic
  plain,        // a statistic without format or attributes
  printed,      // a spread limit shown under PrintIt
  pvalue,       // a p-value under ProbtHeader
  probability,  // a PVALUE-formatted probability
  comparator,   // a one-character comparator
  one_char,     // another one-character text
};

// A ConfLimits column of the plain form, and its StdDev and CV columns,
// are shown under PrintIt: the form the column takes in `table`.
Form form_in_table(Form form, const std::string& table, const std::string& column);

// Expects the column's label: CATALOG_PROCEDURE message `label`, none for 0.
void expect_label(const platform::output::ColumnRecord& col, int label);

// Expects a character column (type 6) when `character`, else a numeric one
// (type 5), bound to `cell`.
void expect_cell(const platform::output::ColumnRecord& col, bool character, const void* cell);

// Expects the length w and MinimumWidth and MaximumWidth attributes of w.
void expect_width_pair(const platform::output::ColumnRecord& col, int w);

// Expects the bool attribute `print` holding nobyvar among three attributes.
void expect_print_flag(const platform::output::ColumnRecord& col, const char* print, int nobyvar);

// Expects no format width and no attributes (the plain form).
void expect_plain(const platform::output::ColumnRecord& col);

// Expects length and format width 1 and no attributes (one character).
void expect_one_char(const platform::output::ColumnRecord& col);

// What a design decides about a column of a given form, beside the form:
// the width of a lead or text column, the lead column's _print flag, the
// options the printed and p-value columns follow, and the format every
// statistic of the design shares, where they share one.
struct FormDetails {
  int width = 0;                     // lead, text: length, MinimumWidth and MaximumWidth
  const char* print_flag = nullptr;  // lead: its bool attribute, or null for a lead column without one
  int nobyvar = 0;                   // the value of the print flag
  int ci_equal = 0, ci_umpu = 0;     // printed: what PrintIt follows
  std::string table;                 // pvalue: the table its ProbtHeader depends on
  int sides = 0;
  int statistic_width = 0;           // statistic: format width.decimals (width 0: not one for all)
  int statistic_decimals = 0;
};

// Expects what a column of the form has: its widths and attributes, and its
// format or the absence of one.
void check_form(const platform::output::ColumnRecord& col, Form form, const FormDetails& details);

// The words of `s` (column names separated by one or more spaces).
std::vector<std::string> split(const std::string& s);

// Expects one PrintIt attribute (a bool): for StdDev and CV, 1 when either
// ci_equal or ci_umpu is 1; for the UMPU columns ci_umpu; else ci_equal.
void expect_print_it(const platform::output::ColumnRecord& col, int ci_equal, int ci_umpu);

// Expects one ProbtHeader attribute (a text), CATALOG_PROCEDURE message 626 in
// the EquivTests table and 623 + sides elsewhere, and no format width.
void expect_probt_header(const platform::output::ColumnRecord& col, const std::string& table, int sides);

}  // namespace table_test
