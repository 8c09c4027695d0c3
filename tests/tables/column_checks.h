// Helpers that every design's definition tests share: the expected column
// names of a table split into words, and the checks on the PrintIt of a
// printed spread column and the ProbtHeader of a p-value column.
#pragma once

#include <string>
#include <vector>

#include "output/output_system.h"

namespace table_test {

// The words of `s` (column names separated by one or more spaces).
std::vector<std::string> split(const std::string& s);

// Expects one PrintIt attribute (a bool): for StdDev and CV, 1 when either
// ci_equal or ci_umpu is 1; for the UMPU columns ci_umpu; else ci_equal.
void expect_print_it(const zav::output::ColumnRecord& col, int ci_equal, int ci_umpu);

// Expects one ProbtHeader attribute (a text), catalogue 181 message 626 in
// the EquivTests table and 623 + sides elsewhere, and no format width.
void expect_probt_header(const zav::output::ColumnRecord& col, const std::string& table, int sides);

}  // namespace table_test
