// Data sets over outputs: MSG_OPEN_REFERENCE gives a host data set over the
// output a reference names (the rows recorded so far, each column a
// variable: numbers for number columns, texts for character ones, with the
// column's label and format), restricted by view options when the message
// carries them ("firstobs=1 obs=5", "where=(Group = 2)": see
// data/dataset_rows.h); MSG_RELEASE_DATASET releases it. The data set is a
// copy: rows the output receives later are not in it.
#pragma once

#include "zav/host_records.h"

namespace platform::output {

// Adds the two messages to the output manager's class (called once by the
// output system when it defines its classes).
void install_reference_datasets(zav::ObjectClass* manager_class);

}  // namespace platform::output
