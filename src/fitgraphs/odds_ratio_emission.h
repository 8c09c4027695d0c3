// What the parts of emit_odds_ratio_plot share while one plot is made: the
// descriptor, its temporary request and page geometry, the labels and the
// page range, and the steps each paging path takes for a page.
#pragma once

#include <cstdint>

#include "fitgraphs/odds_ratio_plot.h"

namespace zav {

struct GraphRequest;

struct OddsRatioEmission {
  OddsRatioPlotDescriptor* plot;
  GraphRequest* request;
  OddsRatioPages pages;
  zav::TextHandle base_label;    // "Plots of <title>"
  zav::TextHandle second_label;  // the descriptor's, or the title
  zav::TextHandle template_name; // "Graphics.<graph name>"
  int32_t start = 0;             // rows [start, end) of the current row page
  int32_t end = 0;
};

// Opens the page group (the descriptor's group name, "OddsRatioPlot" when
// unset, labelled with the second label).
void open_odds_ratio_page_group(OddsRatioEmission& e);
// Page p (1-based) of `rows` rows: the offset statistics, the page's labels
// and the emission with the template; the statistics are cleared after it.
void emit_odds_ratio_page(OddsRatioEmission& e, int32_t p, int64_t rows);
// Moves a row page on to the next range.
void next_odds_ratio_range(OddsRatioEmission& e);
// The column name a text field holds, NUL-terminated in `buffer`; its length.
int32_t odds_ratio_column_name(zav::TextHandle column, char* buffer, int32_t capacity);

// Sorted paging (sort_mode not 0): true when the plot is done, false when
// the whole-data graph has to stand in (a data set that cannot be opened,
// counted, sorted or copied, or a missing host module).
bool emit_sorted_odds_ratio_pages(OddsRatioEmission& e);

}  // namespace zav
