// The host's table templates as data: how the listing (and the page) shows
// the columns of each template, read from platform/catalogs/table_templates.txt.
// The listing knows no template by name; what a template shows and how it
// formats a column is all in that file.
#pragma once

#include <string_view>

#include "output/value_format.h"

namespace platform::output {

// Reads the templates, once (the functions below read them first when this
// has not been called). Memory running out while they are read throws
// std::bad_alloc and keeps nothing: the next call reads them again.
void load_table_templates();

// The display format the templates give the column `column` of a table of
// template `template_name`, or null when none does (the column then shows
// the format it carries).
const NumberFormat* template_column_format(std::string_view template_name, std::string_view column);

// True when the template leaves the column out of the listing and the page.
bool template_hides(std::string_view template_name, std::string_view column);

}  // namespace platform::output
