// The host's graph templates as data: for every template name the module
// emits, a grid of plots, each plot a list of layers, each layer naming the
// inputs it reads (dynamic variables, and the columns a template names
// itself). One renderer draws every row of this table (cairo_renderer.h);
// a panel is a grid of single plots' layers, so that later templates
// (diagnostics panels, fit plots, effect plots) are further rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

// Texts of the procedure catalogue the templates show beside the module's:
// the label of the equivalence bounds (the interval rows' label of them,
// used for every legend entry of the bounds), and the interval plots'
// titles with the statistic each names.
inline constexpr int kEquivalenceBoundsText = 751;
inline constexpr int kMeanText = 15, kDifferenceText = 593, kRatioText = 594;
inline constexpr int kMeanIntervalTitle = 837, kDifferenceIntervalTitle = 839, kRatioIntervalTitle = 840;
// The text of a procedure catalogue message (catalogue 181).
std::string procedure_text(int number);

// What a layer draws.
enum class LayerKind {
  histogram,       // "values": classes as percent bars
  normal_density,  // "values": fitted normal curve (lognormal with "lognormal")
  kernel_density,  // "values": Gaussian kernel density curve
  box,             // "values", optional "group"/"group_label"/"order": box per group
  band,            // "lower", "upper" (columns or numbers), "view_min"/"view_max"
  reference_line,  // "value" (column or number): a vertical line
  diagonal,        // the line y = x
  interval_bars,   // rows k = 1..4: "position_k", "label_k", "mean_k", "lower_k", "upper_k", "null_k"
  scatter,         // "x", "y", optional "group"/"group_label"
  series,          // "x", "y", "by" joins rows of one value; optional "group"/"group_label"
  qq_points,       // "values": ordered values against normal quantiles, with a fitted line
  inset,           // "values": N, mean and standard deviation; optional "text"
  effect_fit,      // "x", "y", optional "lower"/"upper"/"group", "style", "limits", "limit_bars": an effect plot's fit
  legend,          // the named layers above, with "text" entries where given
  // Layers of the fit and diagnostics graphs (fit_layers.cpp):
  fit_band,          // "x", "lower", "upper", optional "by"/"group"/"group_label", "caption", "transparency"
  fit_curve,         // "x", "y", optional "by"/"group"/"group_label": lines joined by x
  observations,      // "x", "y", optional "group"/"group_label", "labels", "colour_by",
                     // "show", "outline", "gradient" (flags or numbers)
  horizontal_line,   // "value" (number), or style "4/n" with "n": a horizontal line
  cutoff_line,       // style "2p/n" with "n", "p", or "value": a vertical line
  needles,           // "x", "y", optional "labels": needles down to 0
  contour,           // "x", "y", "z" (grid columns), optional "range"/"range_min"/"range_max"
  statistics_table,  // statistics, each under the text of its role: a table of fit statistics
  spread,            // "values": sorted values against their proportion, style "centred"
  category_points,   // "x" (a category column), "y", optional "group"/"group_label", "lower", "upper"
  smooth,            // "x", "y": a locally weighted regression curve
  odds_ratio,      // "lower", "ratio", "upper", "effect" columns: a bar per row (odds_ratio_layers.h)
};

// How an input is read.
enum class Read {
  column,            // a dynamic whose text names a column of attached object `data`
  fixed_column,      // a column of object `data` named by the template itself
  column_or_number,  // a dynamic naming a column of object `data`, or itself a number
  number,            // a dynamic holding a number
  text,              // a dynamic holding a text
  flag,              // a dynamic that is "y" when set, absent otherwise
  column_if_present, // a dynamic naming a column of object `data` that the object may lack
  statistic,         // a number of the graph's statistics list
};

struct Input {
  std::string role;  // what the layer does with it ("values", "lower", "x_label", ...)
  Read read = Read::text;
  std::string name;  // the dynamic ("_Y") or, for fixed columns, the column ("Class")
  int data = -1;     // index of the attached data object (columns only)
  bool required = false;
};

struct Layer {
  LayerKind kind;
  std::vector<Input> inputs;
  std::string caption;  // how the legend names the layer ("Normal", "Kernel")
  std::string style = {};  // a variant of the kind ("absolute": |y|; "centred": minus the mean; "bound": an equivalence bound)
};

// One plot of a template's grid.
struct Plot {
  std::vector<Layer> layers;
  std::vector<Input> texts;  // "title", "x_label", "y_label", "x_tick_k" (k = 1, 2, ...)
  std::string x_label;       // fixed axis texts where no input gives one
  std::string y_label;
  bool value_axis_x = true;  // the plotted values run along x (histograms, boxes, intervals)
  // The plot is drawn when one of these holds (always when empty): role
  // "present" or "absent" for a dynamic sent or not, "=k" for a number k.
  std::vector<Input> shown_when = {};
  // The axes ("x", or "xy") that take the label of the column their first
  // layer draws there, where the column has one (a fit grid's regressors,
  // labelled as standardised when the fit standardised them).
  std::string axes_from_columns = {};
  // A fixed title ahead of the title inputs ("Sequence 1" of a crossover cell).
  std::string title = {};
};

struct Template {
  std::string name;  // full name, "Quor.Borva.Graphics.HistDens1"
  int rows = 1;
  int columns = 1;
  std::vector<Plot> plots;   // rows x columns, row by row
  std::vector<Input> texts;  // graph-level: "title", "subtitle"
  // Numbers that override the grid: "rows", "columns", "height" (pixels).
  // The plots shown fill the grid in order; without "rows" the grid has as
  // many rows as they need.
  std::vector<Input> layout = {};
  bool shared_axis = true;  // the plots share their value axis where they can
};

// Every template of the host.
const std::vector<Template>& templates();
// The template of that full name, or null.
const Template* find_template(std::string_view name);

// One input a template reads, wherever in its grid.
struct TemplateRead {
  std::string name;
  Read read;
  int data;
  bool required;
  bool operator==(const TemplateRead&) const = default;
};
// The columns and dynamics a template reads (each name and object once, in
// the order of the grid); empty for a name the host has no template for.
std::vector<TemplateRead> template_reads(std::string_view name);
std::vector<TemplateRead> template_reads(const Template& t);

}  // namespace platform::render
