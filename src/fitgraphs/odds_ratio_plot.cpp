// The odds-ratio plot's descriptor, its page geometry and the emission:
// the temporary request with the plot's dynamics, the pages over views of
// the data object ("firstobs= obs=" for row pages, "where=(column = k)" for
// group pages) or over a sorted copy (odds_ratio_sorted_pages.cpp), and the
// one graph over the whole data object that ends every path that cannot page.
#include "fitgraphs/odds_ratio_plot.h"

#include <algorithm>
#include <bit>

#include "fitgraphs/odds_ratio_emission.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_dynamics.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host/step_context.h"
#include "module_messages.h"

namespace zav {

namespace {

// Finite: the exponent bits are not all ones (missing values, NaNs and
// infinities are not).
bool odds_ratio_finite(double v) { return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

// Rounds the quotient up in integer arithmetic, so a started page counts as a page: 25 rows at 10
// per page give (25 + 9) / 10 = 3. The divisor must not be 0.
int32_t ceil_div(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Any value other than the two vertical codes falls through to HORIZONTAL, so an unknown
// orientation still yields a usable name.
const char* orientation_name(int32_t orientation) {
  switch (orientation) {
    case ODDS_RATIO_VERTICAL: return "VERTICAL";
    case ODDS_RATIO_VERTICAL_BLOCK: return "VERTICALBLOCK";
    default: return "HORIZONTAL";
  }
}

void add_axis_dynamics(GraphRequest* request, const OddsRatioPlotDescriptor& plot) {
  add_literal_dynamic(request, "_ORIENT", orientation_name(plot.orientation));
  // Base 1 is the code for the natural logarithm and is sent as "E"; 2 and 10 are sent as
  // themselves. "_TYPE" below depends only on whether log_base is nonzero.
  switch (plot.log_base) {
    case 1: add_literal_dynamic(request, "_BASE", "E"); break;
    case 2: add_literal_dynamic(request, "_BASE", "2"); break;
    case 10: add_literal_dynamic(request, "_BASE", "10"); break;
    default: break;
  }
  add_literal_dynamic(request, "_TYPE", plot.log_base != 0 ? "LOG" : "LINEAR");
  const bool min_finite = odds_ratio_finite(plot.or_min), max_finite = odds_ratio_finite(plot.or_max);
  if (min_finite && max_finite) {
    // Two finite limits are sent only as an increasing pair. With a minimum of 5 and a maximum of
    // 2 neither goes out, whereas a limit given alone is sent without a comparison.
    if (plot.or_min < plot.or_max) {
      add_number_dynamic(request, "_ORMIN", plot.or_min);
      add_number_dynamic(request, "_ORMAX", plot.or_max);
    }
  } else if (min_finite) {
    add_number_dynamic(request, "_ORMIN", plot.or_min);
  } else if (max_finite) {
    add_number_dynamic(request, "_ORMAX", plot.or_max);
  }
  // A missing ref_line sends no dynamic at all. The descriptor starts at 1.0, the odds ratio of no
  // effect, so a caller has to set a missing value to drop the line.
  if (odds_ratio_finite(plot.ref_line)) add_number_dynamic(request, "_REFLINE", plot.ref_line);
}

// The interval, odds-ratio and effect columns are sent unconditionally; the optional texts go
// through the when-set variant. Entry k of the two name arrays below must match entry k of
// effect_columns and effect_label_columns.
void add_column_dynamics(GraphRequest* request, const OddsRatioPlotDescriptor& plot) {
  add_text_dynamic(request, "_LOWER", plot.lower_column);
  add_text_dynamic(request, "_ODDSRATIO", plot.or_column);
  add_text_dynamic(request, "_UPPER", plot.upper_column);
  add_text_dynamic(request, "_EFFECT", plot.effect_column);
  add_text_dynamic_when_set(request, "_UNIT", plot.unit_column);
  add_text_dynamic_when_set(request, "_AT", plot.at_column);
  static constexpr const char* kEffects[4] = {"_EFFECT1", "_EFFECT2", "_EFFECT3", "_EFFECT4"};
  static constexpr const char* kLabels[4] = {"_EFFECTLABEL1", "_EFFECTLABEL2", "_EFFECTLABEL3", "_EFFECTLABEL4"};
  for (int k = 0; k < 4; ++k) add_text_dynamic_when_set(request, kEffects[k], plot.effect_columns[k]);
  add_text_dynamic_when_set(request, "_EFFECTAXISLABEL", plot.effect_axis_label);
  for (int k = 0; k < 4; ++k) add_text_dynamic_when_set(request, kLabels[k], plot.effect_label_columns[k]);
  add_text_dynamic_when_set(request, "_TITLE2", plot.title2);
  if (plot.title2_bold != 0) add_literal_dynamic(request, "_TITLE2BOLD", "1");
  add_text_dynamic_when_set(request, "_STATS", plot.stats);
  // The label is never left out: without one from the caller, the text comes from the message
  // catalogue.
  add_text_dynamic(request, "_ORLABEL", plot.or_label ? plot.or_label : zav::text_from_message(msg::ODDS_RATIO_LABEL));
}

void add_grid_dynamics(GraphRequest* request, const OddsRatioPlotDescriptor& plot) {
  const bool vertical = plot.orientation == ODDS_RATIO_VERTICAL || plot.orientation == ODDS_RATIO_VERTICAL_BLOCK;
  const char* y = "auto_on";
  const char* x = "auto_on";
  // With the grid requested, one direction stays on "auto_on": X for both vertical orientations, Y
  // for the horizontal one. Without the request only VERTICALBLOCK switches a direction off,
  // namely X.
  if (plot.grid != 0) {
    add_literal_dynamic(request, "_GRIDPATTERN", "dot");
    add_literal_dynamic(request, "_GRIDCOLOR", "GraphReference:ContrastColor");
    y = vertical ? "auto_off" : "auto_on";
    x = vertical ? "auto_on" : "auto_off";
  } else if (plot.orientation == ODDS_RATIO_VERTICAL_BLOCK) {
    x = "auto_off";
  }
  add_literal_dynamic(request, "_YGRIDDISPLAY", y);
  add_literal_dynamic(request, "_XGRIDDISPLAY", x);
}

void add_plot_dynamics(OddsRatioEmission& e) {
  add_axis_dynamics(e.request, *e.plot);
  add_column_dynamics(e.request, *e.plot);
  // The fallback name "ORPlot" is repeated in emit_odds_ratio_plot, where the template name is
  // built; change both together or the graph name and its template will differ.
  set_graph_name(e.request, e.plot->graph_name ? e.plot->graph_name : graph_literal("ORPlot"));
  add_grid_dynamics(e.request, *e.plot);
  if (e.plot->display_missing != 0) add_number_dynamic(e.request, "_DISPLAYMISSING", 1);
}

// The one graph over the whole data object, attached by its reference, with
// the offsets of the current range.
void emit_whole_data(OddsRatioEmission& e) {
  set_graph_label(e.request, e.base_label);
  set_graph_second_label(e.request, e.second_label);
  // Half a row as a share of the axis: 10 rows give 1 / 20 = 0.05 at both ends. The lower bound of
  // 1 keeps an empty range from dividing by zero.
  const double offset = 1.0 / (2.0 * std::max(e.end - e.start, 1));
  add_graph_statistic(e.request, graph_literal("_OFFSETMIN"), offset);
  add_graph_statistic(e.request, graph_literal("_OFFSETMAX"), offset);
  attach_graph_data(e.request, static_cast<zav::HostObject*>(*e.plot->data_reference), 0);
  emit_graph(e.request, e.template_name);
}

// MSG_OPEN_REFERENCE of the data object with the view options (none when
// 0); the data set, or null when the host refuses.
DatasetHandle* open_view(const OddsRatioEmission& e, TextHandle view) {
  // The view item is optional, so the data set item sits at index 1 or 2. It has to stay last,
  // because the result is read back from items[n - 1] after the call. A data set returned here
  // must be handed to release_view.
  ObjectItem items[3];
  int32_t n = 0;
  items[n++] = zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_TEXT, *e.plot->data_reference);
  if (view) items[n++] = zav::item_text(zav::TAG_ARRAY_CODE, view);
  items[n++] = zav::item_pointer(zav::TAG_DATASET, zav::ITEM_POINTER, nullptr);
  if (zav::send_message(e.plot->output_object, nullptr, zav::MSG_OPEN_REFERENCE, n, items) < 0) return nullptr;
  return static_cast<DatasetHandle*>(items[n - 1].value.ptr);
}

// Goes to the same output object that opened the view. The handle is finished after this, which is
// why the callers then reset the request's data set to null.
void release_view(const OddsRatioEmission& e, DatasetHandle* data_set) {
  ObjectItem items[1] = {zav::item_pointer(zav::TAG_DATASET, zav::ITEM_POINTER, data_set)};
  zav::send_message(e.plot->output_object, nullptr, zav::MSG_RELEASE_DATASET, 1, items);
}

// A null data set, a failed attribute query and an empty view all come back as 0, so the caller
// needs just one test for a page it cannot plot.
int64_t row_count_of(DatasetHandle* data_set) {
  int64_t rows = 0;
  if (!data_set || host_dataset_attribute(data_set, zav::ATTRIBUTE_ROW_COUNT, &rows) != 0) return 0;
  return rows;
}

// Pages over views of the data object, in data order: true when the plot is
// done, false when the whole-data graph stands in (all rows fit on one
// page, or a view that cannot be opened or holds no rows; the pages already
// emitted stay).
bool emit_view_pages(OddsRatioEmission& e) {
  const OddsRatioPlotDescriptor& plot = *e.plot;
  // Relies on odds_ratio_pages having already adjusted rows_per_page. For group paging that value
  // is 1, so only a single-row plot leaves here.
  if (plot.row_count <= plot.rows_per_page) return false;
  char column[256];
  if (e.pages.by_group) odds_ratio_column_name(plot.group_column, column, sizeof column);
  open_odds_ratio_page_group(e);
  for (int32_t p = 1; p <= e.pages.pages; ++p) {
    const int32_t k = p - 1;
    // Group pages select the values 0 to pages - 1 of the group column. Row pages turn the
    // half-open range into a 1-based first row and an inclusive last row: [10, 20) becomes
    // "firstobs=11 obs=20".
    const TextHandle view = e.pages.by_group ? host_text_format("where=(%k = %d)", -1, plot.group_column, k)
                                             : host_text_format("firstobs=%d obs=%d", -1, e.start + 1, e.end);
    DatasetHandle* data_set = open_view(e, view);
    const int64_t rows = row_count_of(data_set);
    if (rows <= 0) {
      if (data_set) release_view(e, data_set);
      set_graph_data_set(e.request, nullptr);
      if (p > 1) close_own_graph_group(e.request);
      return false;
    }
    // The request borrows the view for one emission. It must stay open until emit_odds_ratio_page
    // returns, and the pointer is cleared before the next page opens its own view.
    set_graph_data_set(e.request, data_set);
    emit_odds_ratio_page(e, p, rows);
    release_view(e, data_set);
    set_graph_data_set(e.request, nullptr);
    next_odds_ratio_range(e);
  }
  close_own_graph_group(e.request);
  return true;
}

}  // namespace

// The descriptor is allocated inside a pool of its own and keeps the pointer to it, so one pool
// destroy frees everything. Returns null when either the pool or the descriptor cannot be had,
// leaving no pool behind in the second case.
OddsRatioPlotDescriptor* create_odds_ratio_plot() {
  zav::HostAllocator* pool = nullptr;
  if (host_pool_open(&pool, 0, ODDS_RATIO_POOL_BLOCK_SIZE, ODDS_RATIO_POOL_MODE,
                     zav::current_step_context()->context_handle) < 0 ||
      !pool)
    return nullptr;
  auto* plot = static_cast<OddsRatioPlotDescriptor*>(
      pool->allocate(pool, sizeof(OddsRatioPlotDescriptor), zav::ALLOC_PROCEDURE, 0));
  if (!plot) {
    host_pool_destroy(pool);
    return nullptr;
  }
  plot->pool = pool;
  // Missing limits fail odds_ratio_finite, so an axis limit the caller never sets is not sent as a
  // dynamic.
  plot->or_min = host_root->constants->standard_missing_value;
  plot->or_max = host_root->constants->standard_missing_value;
  plot->ref_line = 1.0;
  return plot;
}

void destroy_odds_ratio_plot(OddsRatioPlotDescriptor* plot) {
  if (plot) host_pool_destroy(plot->pool);
}

// Computes the page geometry and also writes to the descriptor: negative counts become 0 and
// rows_per_page takes its effective value, which emit_view_pages reads later. row_count must be at
// least 1, since it ends up in divisors here.
OddsRatioPages odds_ratio_pages(OddsRatioPlotDescriptor* plot) {
  OddsRatioPages g{};
  const int32_t n = plot->row_count;
  // A negative count of groups or of rows per page means none: the rows
  // are then paged by rows, or all shown on one page.
  if (plot->group_count < 0) plot->group_count = 0;
  if (plot->rows_per_page < 0) plot->rows_per_page = 0;
  // Groups take precedence over rows per page. The range is the whole data and stays so, because
  // next_odds_ratio_range does not move it for group pages.
  if (plot->group_count != 0) {
    g.by_group = true;
    g.pages = plot->group_count;
    g.step = 1;
    plot->rows_per_page = 1;
    g.first_end = n;
    g.unit = 1.0 / (2.0 * n);
  } else {
    if (plot->balance_pages == 0 || plot->rows_per_page == 0) {
      plot->rows_per_page = std::min(plot->rows_per_page, n);
      if (plot->rows_per_page == 0) plot->rows_per_page = n;
    }
    g.pages = ceil_div(n, plot->rows_per_page);
    // Balancing keeps the page count but evens out the sizes: 25 rows at 10 per page make 3 pages
    // of 9, 9 and 7 instead of 10, 10 and 5.
    g.step = plot->balance_pages != 0 ? ceil_div(n, g.pages) : plot->rows_per_page;
    g.first_end = std::min(n, g.step);
    g.unit = 1.0 / (2.0 * g.first_end);
  }
  // Zero for a single page, which turns off the padding in odds_ratio_offset_max.
  g.full = g.pages > 1 ? g.first_end : 0;
  return g;
}

double odds_ratio_offset_max(const OddsRatioPages& pages, int32_t start, int32_t end) {
  // A short last page gets extra space so its rows keep the spacing of a full page. Each absent
  // row adds two half-row units: with 10 rows per page and a last range of [20, 25), (5 * 2 + 1) *
  // 0.05 = 0.55.
  if (pages.full > end - start) return ((start + pages.full - end) * 2 + 1) * pages.unit;
  return pages.unit;
}

int32_t odds_ratio_column_name(TextHandle column, char* buffer, int32_t capacity) {
  return host_format_to_buffer(buffer, capacity, "%k", column);
}

void open_odds_ratio_page_group(OddsRatioEmission& e) {
  open_graph_group_labeled(e.request, e.plot->group_name ? e.plot->group_name : graph_literal("OddsRatioPlot"),
                           e.plot->second_label);
}

void emit_odds_ratio_page(OddsRatioEmission& e, int32_t p, int64_t rows) {
  // A page sends "_OFFSETMAX" first; a group page's offsets are half a row
  // of its own rows.
  const double offset_min = e.pages.by_group ? 1.0 / (2.0 * static_cast<double>(rows)) : e.pages.unit;
  // A group page uses the same offset at both ends, for example 1 / 8 = 0.125 for 4 rows; only row
  // pages are padded.
  const double offset_max = e.pages.by_group ? offset_min : odds_ratio_offset_max(e.pages, e.start, e.end);
  add_graph_statistic(e.request, graph_literal("_OFFSETMAX"), offset_max);
  add_graph_statistic(e.request, graph_literal("_OFFSETMIN"), offset_min);
  const TextHandle page_label = zav::text_from_message(msg::GRAPH_PANEL_NUMBER, p);
  set_graph_second_label(e.request, page_label);
  set_graph_label(e.request, host_text_format("%k: %k", -1, e.base_label, page_label));
  emit_graph(e.request, e.template_name);
  // The request is reused for the next page, whose offsets must not join those of this one.
  clear_graph_statistics(e.request);
}

void next_odds_ratio_range(OddsRatioEmission& e) {
  if (e.pages.by_group) return;
  e.start = e.end;
  // The end is clipped to the row count, so a step of 10 moves [10, 20) of 25 rows to [20, 25).
  e.end = std::min(e.end + e.pages.step, e.plot->row_count);
}

// Sets the dynamics once on a temporary request that every page shares, then lets one of the two
// paging paths run. Each reports whether it finished the plot; if not, the whole-data graph
// follows on the same request.
void emit_odds_ratio_plot(OddsRatioPlotDescriptor* plot) {
  // A negative count, like 0, has no rows to plot.
  if (plot->row_count <= 0) return;
  OddsRatioEmission e{};
  e.plot = plot;
  // Has to come before paging starts, as it fixes rows_per_page in the descriptor and supplies the
  // first range.
  e.pages = odds_ratio_pages(plot);
  e.start = 0;
  e.end = e.pages.first_end;
  e.request = create_graph_request(plot->product_path);
  if (!e.request) {
    zav::log_message(msg::ODDS_RATIO_REQUEST_FAILED);
    return;
  }
  set_graph_output(e.request, plot->output_object);
  set_graph_title(e.request, plot->title);
  e.base_label = host_text_format("%k %k", -1, zav::text_from_message(msg::GRAPH_PANELS_OF), plot->title);
  e.second_label = plot->second_label ? plot->second_label : plot->title;
  e.template_name = host_text_format("Graphics.%k", -1, plot->graph_name ? plot->graph_name : graph_literal("ORPlot"));
  add_plot_dynamics(e);
  const bool done = plot->sort_mode != 0 ? emit_sorted_odds_ratio_pages(e) : emit_view_pages(e);
  if (!done) emit_whole_data(e);
  clear_graph_dynamics(e.request);
  destroy_graph_request(e.request);
}

}  // namespace zav
