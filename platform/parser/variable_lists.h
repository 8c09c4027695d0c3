// Resolution of one variable list element (a name, a numbered range x1-x5,
// a position range a--b with or without a type, a name prefix, _NUMERIC_,
// _CHARACTER_, _ALL_) into variable numbers of a data set, checked against
// the list's type mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parser/dataset_variables.h"
#include "zav/parse_records.h"

namespace platform::parser {

enum class ListProblem {
  kNone,
  kUnknownVariable,  // subject: the name
  kWrongType,        // subject: the name of a character variable in a numeric list
  kBadRange,         // subject: the range as written
  kNoMatch,          // subject: the element as written (nothing of the admitted type)
  kBadElement,       // the element kind or its names do not fit together
};

struct ListResolution {
  std::vector<std::int32_t> numbers;
  ListProblem problem = ListProblem::kNone;
  std::string subject;
};

// Resolves an element of `kind` whose variable names were `names` (one for a
// name or prefix, two for ranges, none for the _..._ lists) against
// `variables`; `type_mask` is a ListTypeMask (bit 1 numeric, bit 2 character). Named variables (names and numbered ranges) must exist and
// have an admitted type; the group elements keep only the admitted types and
// must keep at least one variable.
ListResolution resolve_list_element(const DatasetVariables& variables, int kind,
                                    const std::vector<std::string>& names, int type_mask);

}  // namespace platform::parser
