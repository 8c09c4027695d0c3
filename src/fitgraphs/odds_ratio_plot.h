// The odds-ratio plot: a forest-style graph of the odds ratios a fitting
// procedure wrote, one row per ratio with its confidence limits, into an
// output data object. Long lists are split into pages, by a fixed number of
// rows per page or by a group column (one page per group), and may first be
// sorted by the odds ratio. The caller fills an OddsRatioPlotDescriptor made
// by create_odds_ratio_plot and calls emit_odds_ratio_plot, which builds the
// graphs on a temporary GraphRequest of the descriptor's product path.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

// Arguments of host_pool_open for the descriptor's pool.
namespace zav {

inline constexpr int32_t ODDS_RATIO_POOL_BLOCK_SIZE = 1024;
inline constexpr int32_t ODDS_RATIO_POOL_MODE = 6;

// Values of `orientation` (anything else is horizontal).
inline constexpr int32_t ODDS_RATIO_VERTICAL = 1;
inline constexpr int32_t ODDS_RATIO_VERTICAL_BLOCK = 2;
// Value of `sort_mode` that sorts the odds ratios descending.
inline constexpr int32_t ODDS_RATIO_SORT_DESCENDING = -1;

struct OddsRatioPlotDescriptor {
  zav::HostAllocator* pool;        // the descriptor's own pool
  int32_t balance_pages;           // spread the rows evenly over the pages
  int32_t display_missing;         // "_DISPLAYMISSING" 1
  int32_t grid;                    // grid lines
  int32_t log_base;                // 0 linear; 1 e, 2, 10; other: log without a base
  int32_t rows_per_page;           // 0 all rows; written back by emit_odds_ratio_plot
  int32_t row_count;               // odds-ratio rows; 0 makes no plot
  int32_t group_count;             // not 0: one page per group 0 .. group_count - 1
  int32_t orientation;             // ODDS_RATIO_VERTICAL(_BLOCK), else horizontal
  int32_t sort_mode;               // 0 data order; ODDS_RATIO_SORT_DESCENDING or other: sorted
  int32_t title2_bold;             // "_TITLE2BOLD" = "1"
  zav::HostObject* output_object;  // where the graphs are made
  double or_min, or_max;           // axis range; the standard missing value after create
  double ref_line;                 // reference line; 1.0 after create
  zav::TextHandle product_path;    // of the temporary request
  void** data_reference;           // the caller's slot holding the data object's output reference
  zav::TextHandle title;
  zav::TextHandle title2;
  zav::TextHandle second_label;    // also the page group's label; the title stands in
  zav::TextHandle effect_axis_label;
  zav::TextHandle or_label;
  zav::TextHandle graph_name;      // also names the template "Graphics.<name>"; "ORPlot"
  zav::TextHandle group_name;      // name of the page group; "OddsRatioPlot"
  zav::TextHandle group_column;    // column holding a row's group (group paging)
  zav::TextHandle lower_column;
  zav::TextHandle upper_column;
  zav::TextHandle or_column;       // also the sort key
  zav::TextHandle stats;
  zav::TextHandle effect_column;
  zav::TextHandle unit_column;
  zav::TextHandle at_column;
  zav::TextHandle effect_columns[4];
  zav::TextHandle effect_label_columns[4];
};

// A zero-filled descriptor in a pool of its own, with or_min and or_max
// missing and ref_line 1; null when the pool cannot be opened.
OddsRatioPlotDescriptor* create_odds_ratio_plot();
// Destroys the descriptor's pool and with it the descriptor.
void destroy_odds_ratio_plot(OddsRatioPlotDescriptor* plot);
// Emits the plot: one graph, or one graph per page inside an output group.
// Every data set it opens, sorts or creates is given back before it returns.
void emit_odds_ratio_plot(OddsRatioPlotDescriptor* plot);

// How the rows are split into pages (computed at the start of
// emit_odds_ratio_plot, which writes rows_per_page back): pages run over
// rows [start, end), the first over [0, first_end), each next one from the
// previous end over `step` more rows, the last cut at row_count.
struct OddsRatioPages {
  bool by_group;      // one page per group
  int32_t pages;
  int32_t step;
  int32_t first_end;
  int32_t full;       // rows of a full page when there are several pages, else 0
  double unit;        // half a row of a full page, as a fraction of the axis
};
OddsRatioPages odds_ratio_pages(OddsRatioPlotDescriptor* plot);

// The offsets of the effect axis of a row page [start, end): the far end
// of a short last page is widened so that its rows keep a full page's
// spacing.
double odds_ratio_offset_max(const OddsRatioPages& pages, int32_t start, int32_t end);

}  // namespace zav
