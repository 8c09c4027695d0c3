// Data objects output as graph data (inside an MSG_SCOPE "DS"): the record
// the output system keeps for each one, rows added before or after its
// output was opened, and its place in the --json document.
#pragma once

#include <string>
#include <vector>

#include "output/json_writer.h"
#include "output/output_record.h"
#include "output/output_system.h"

namespace platform::output {

// The record of a data object opened for output inside a "DS" scope: its
// definition as the module described it, the reference graphs name it by,
// and the rows it received before the output was opened. The announced row
// count is not used: rows are kept as they come.
// Rows sent outside the scope (`loose_rows`) follow those sent inside it.
DataObjectRecord graph_data_record(const DefinedTable& definition, std::string reference, std::string template_name,
                                   std::vector<std::string> path, ByGroup by, CellRows rows,
                                   const TableRows& loose_rows);

// Appends a row to the table instance or data object of an output entry.
void append_row(OutputEntry& entry, std::vector<Cell> row);

// {"kind": "data", by, name, label, reference, template, path, columns
// (name, label, type "number", "integer" or "text"), dynamics, rows}:
// numbers read back to the same double, missing values null, text cells
// without their trailing blanks.
void write_data_object_json(JsonWriter& json, const DataObjectRecord& data);

// Every data object of the step's recording, in output order.
std::vector<const DataObjectRecord*> step_data_objects(int32_t step_number);

}  // namespace platform::output
