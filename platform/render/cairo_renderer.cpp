// Drawing templates with cairo: a graph's title, BY line and subtitle over a
// grid of plots, whose value axes the plots of a panel share. A plot is
// drawn in two passes over its layers: the first (model_plot,
// plot_model.h) gathers what each layer shows and the extent of the axes
// they need; the plot is laid out in its cell (plot_layout.h) and the
// second pass maps the marks into the plot area and strokes them
// (mark_drawing.h), under its axes, ticks and texts, its legend, inset,
// table and colour ramps. Categorical axes (box groups, interval rows,
// profile positions) are numeric positions with tick texts.
#include "render/cairo_renderer.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "render/colour_ramp.h"
#include "render/effect_layers.h"
#include "render/legend.h"
#include "render/legend_place.h"
#include "render/mark_drawing.h"
#include "render/odds_ratio_layers.h"
#include "render/plot_layout.h"
#include "render/png_file.h"
#include "render/plot_model.h"
#include "render/plot_text.h"
#include "render/polyline_image.h"
#include "render/procedure_layers.h"
#include "render/text_boxes.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

constexpr double kTitleHeight = 54;

// A table of labelled values (fit statistics) with its top left at (x, y),
// at most w wide.
void draw_table(cairo_t* cr, const Mark& table, double x, double y, double w) {
  Box box = text_box_at(cr, kStatisticsTable, table.lines, table.values, x, y);
  box.w = std::min(w, box.w);
  draw_text_box(cr, kStatisticsTable, table.lines, table.values, box);
}

// Layout of a plot's parts within its cell, in points.
constexpr double kTickFont = 11;          // tick texts and facet titles
constexpr double kTitleFont = 12;         // plot titles and axis titles
constexpr double kTitleBaseline = 18;     // a title line's baseline below the cell's top
constexpr double kTitleSide = 8;          // the least room between a title and the cell's sides
constexpr double kTitleAscent = 12;       // a title line's recorded box's top above its baseline
constexpr double kBareTitleRoom = 16;     // a bare table's title: the cell less this
constexpr double kBareTableSide = 24;     // a bare table's inset from the cell's left (each side)
constexpr double kBareTableTop = 14;      // a bare table's top below the cell's top, untitled
constexpr double kBareTableTitledTop = 30;  // the same under a title
constexpr double kFacetGap = 10;          // between side-by-side facets
constexpr double kFacetTitleRise = 6;     // a facet's title baseline above its area
constexpr double kTickLength = 5;
constexpr double kTickTextHeight = 13;    // a tick text's recorded box, and a wrapped line's step
constexpr double kXTickBaseline = 18;     // an x tick text's baseline below the area
constexpr double kXTickTop = 7;           // its recorded box's top below the area
constexpr double kXTickCellMargin = 2;    // the least room between an x tick text and the cell's sides
constexpr double kYTickGap = 8;           // between a y tick text's right end and the area
constexpr double kYTickDrop = 4;          // a y tick text's baseline below its tick
constexpr double kYTickAscent = 7;        // its recorded box's top above its tick
constexpr double kWrappedAscent = 11;     // a wrapped category text's box top above its first baseline
constexpr double kCategoryRoom = 14;      // a wrapped category text: the left margin less this
constexpr double kRowTextMaxLift = 18;    // a row text inside the area: at most this above its row
constexpr double kRowTextRowPart = 0.3;   // ... and no more than this part of a row's step
constexpr double kRowTextRise = 5;        // its baseline this far over that
constexpr double kRowTextIndent = 6;      // its start right of the area's left edge
constexpr double kRowTextRoom = 12;       // its width: the area's less this
constexpr double kRowTextAscent = 10;     // its recorded box's top above its baseline
constexpr double kXTitleBaseline = 38;    // the x axis title's baseline below the area
constexpr double kYTitleInset = 16;       // the turned y axis title's baseline right of the left margin's edge
constexpr double kTableGap = 8;           // a side table's left beside the area
constexpr double kTableRoom = 12;         // its width: the right margin less this
constexpr double kTableLine = 15;         // a side table's height per line
constexpr double kTablePad = 8;           // ... plus this
constexpr double kRampInset = 10;         // a ramp's left beside the area, its top below it, its end above the bottom
constexpr double kRampUnderTable = 14;    // a ramp's top below a side table
constexpr double kRampMaxHeight = 220;
constexpr double kSecondRamp = 80;        // a second ramp's left beside the area, beside a first
constexpr double kLegendBelow = 46;       // a legend below the area: its top below the area

// A table in place of a plot, under the plot's title if it has one.
void draw_bare(cairo_t* cr, const Area& cell, const PlotModel& m) {
  const bool titled = !m.title.empty();
  if (titled) {
    font(cr, kTitleFont, true);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show_text(cr, fitting(cr, m.title, "", cell.w - kBareTitleRoom), cell.x + cell.w / 2, cell.y + kTitleBaseline, 0.5);
  }
  if (const Mark* table = table_of(m))
    draw_table(cr, *table, cell.x + kBareTableSide, cell.y + (titled ? kBareTableTitledTop : kBareTableTop),
               cell.w - 2 * kBareTableSide);
}

// Records for the tests what a plot draws where: its cell and area, ranges,
// boxes, the ink of its data, its interval ends, off-scale texts, interval
// notes and point labels.
void record_geometry(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, const PlotLayout& layout,
                     DrawnPlot* drawn) {
  const Range y = layout.y;
  const Area area = layout.area;
  drawn->model = m;
  drawn->cell = {cell.x, cell.y, cell.w, cell.h};
  drawn->area = {area.x, area.y, area.w, area.h};
  drawn->x = x;
  drawn->y = y;
  drawn->has_inset = layout.boxes.has_inset;
  drawn->inset = layout.boxes.inset;
  drawn->has_legend = layout.boxes.has_legend;
  drawn->legend = layout.boxes.legend;
  plot_ink(Frame(area, x, y), m.marks, drawn->data);
  for (const Mark& mk : m.marks) {
    if (mk.kind == Mark::interval || mk.kind == Mark::band) drawn->intervals.push_back(interval_ends(mk, Frame(area, x, y)));
    if (mk.kind == Mark::interval || mk.kind == Mark::vline) {
      const std::vector<DrawnText> off = off_scale_texts(cr, mk, Frame(area, x, y), m.log_x);
      drawn->off_scale.insert(drawn->off_scale.end(), off.begin(), off.end());
    }
    if (mk.kind == Mark::interval && !mk.lines.empty())
      drawn->notes.push_back({mk.lines.front(), interval_note_box(cr, mk, Frame(area, x, y))});
    if (mk.kind == Mark::labels && mk.facet == 0) {
      const std::vector<DrawnText> labels = place_labels(cr, mk, Frame(area, x, y), &m.marks);
      drawn->labels.insert(drawn->labels.end(), labels.begin(), labels.end());
    }
  }
}

// The x ticks under one facet: numeric ticks with their texts centred under
// them but kept inside the cell (recorded), or category texts cut to the
// room between their neighbours.
void draw_x_ticks(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, const Area& part, const Frame& f,
                  DrawnPlot* drawn) {
  font(cr, kTickFont);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  if (!m.x_ticks.empty()) {
    const double room = m.x_ticks.size() > 1 ? part.w / static_cast<double>(m.x_ticks.size() + 1) : part.w;
    for (const auto& [v, text] : m.x_ticks)
      show_text(cr, fitting(cr, text, "", room), f.px(v), part.y + part.h + kXTickBaseline, 0.5);
    return;
  }
  const std::vector<double> ticks = clear_ticks(cr, x, part.w, m.log_x);
  // A log axis is labelled in the data's units.
  const std::vector<std::string> texts = axis_tick_texts(ticks, m.log_x);
  for (std::size_t j = 0; j < ticks.size(); ++j) {
    const double t = ticks[j];
    cairo_move_to(cr, f.px(t), part.y + part.h);
    cairo_line_to(cr, f.px(t), part.y + part.h + kTickLength);
    cairo_stroke(cr);
    const std::string& text = texts[j];
    const double w = text_width(cr, text);
    const double tx = std::clamp(f.px(t) - w / 2, cell.x + kXTickCellMargin, cell.x + cell.w - w - kXTickCellMargin);
    show_text(cr, text, tx, part.y + part.h + kXTickBaseline);
    if (drawn) drawn->x_ticks.push_back({text, {tx, part.y + part.h + kXTickTop, w, kTickTextHeight}});
  }
}

// Side-by-side facets share the y axis; each has the plot's x range, its
// own background, marks, frame and x ticks, and a title when there are
// several.
void draw_facets(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y, const Area& area,
                 DrawnPlot* drawn) {
  const int facets = std::max<int>(1, static_cast<int>(m.facets.size()));
  const double gap = facets > 1 ? kFacetGap : 0;
  const double facet_w = (area.w - gap * (facets - 1)) / facets;
  for (int k = 0; k < facets; ++k) {
    const Area part{area.x + k * (facet_w + gap), area.y, facet_w, area.h};
    const Frame f(part, x, y);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.99);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_clip(cr);
    stroke_marks(cr, f, m, k);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_stroke(cr);
    draw_x_ticks(cr, cell, m, x, part, f, drawn);
    if (facets > 1 && k < static_cast<int>(m.facets.size())) {
      font(cr, kTickFont, true);
      show_text(cr, m.facets[k], part.x + part.w / 2, part.y - kFacetTitleRise, 0.5);
    }
  }
}

// Numeric y ticks left of the area, their texts ending short of it.
void draw_value_y_ticks(cairo_t* cr, const PlotModel& m, Range y, const Area& area, const Frame& f,
                        DrawnPlot* drawn) {
  const std::vector<double> ticks = axis_ticks(y, m.log_y);
  const std::vector<std::string> texts = axis_tick_texts(ticks, m.log_y);
  for (std::size_t j = 0; j < ticks.size(); ++j) {
    const double t = ticks[j];
    cairo_move_to(cr, area.x - kTickLength, f.py(t));
    cairo_line_to(cr, area.x, f.py(t));
    cairo_stroke(cr);
    const std::string& text = texts[j];
    show_text(cr, text, area.x - kYTickGap, f.py(t) + kYTickDrop, 1);
    const double w = text_width(cr, text);
    if (drawn) drawn->y_ticks.push_back({text, {area.x - kYTickGap - w, f.py(t) - kYTickAscent, w, kTickTextHeight}});
  }
}

// Each row's text inside the area, over its box, on one line cut to the
// area, in the tick texts' font: the text and its box (its baseline
// kRowTextAscent below the box's top).
std::vector<DrawnText> rows_inside_texts(cairo_t* cr, const PlotModel& m, const Area& area, const Frame& f) {
  font(cr, kTickFont);
  const double half = std::min(kRowTextMaxLift, std::fabs(f.py(0) - f.py(kRowTextRowPart)));
  std::vector<DrawnText> texts;
  for (const auto& [v, label] : m.y_ticks) {
    const std::string text = fitting(cr, label, "", area.w - kRowTextRoom);
    const double base = f.py(v) - half - kRowTextRise;
    texts.push_back({text, {area.x + kRowTextIndent, base - kRowTextAscent, text_width(cr, text), kTickTextHeight}});
  }
  return texts;
}

void draw_rows_inside(cairo_t* cr, const PlotModel& m, const Area& area, const Frame& f, DrawnPlot* drawn) {
  for (DrawnText& row : rows_inside_texts(cr, m, area, f)) {
    show_text(cr, row.text, row.box.x, row.box.y + kRowTextAscent);
    if (drawn) drawn->y_ticks.push_back(std::move(row));
  }
}

// Long category texts in lines of a modest width, centred on their row.
void draw_wrapped_rows(cairo_t* cr, const PlotModel& m, const Area& area, double left, const Frame& f,
                       DrawnPlot* drawn) {
  for (const auto& [v, label] : m.y_ticks) {
    const std::vector<std::string> lines = wrapped(cr, label, std::min(kCategoryWidth, left - kCategoryRoom));
    const double top = f.py(v) + kYTickDrop - kTickTextHeight * (static_cast<double>(lines.size()) - 1) / 2;
    double w = 0;
    std::string text;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      show_text(cr, lines[j], area.x - kYTickGap, top + kTickTextHeight * static_cast<double>(j), 1);
      w = std::max(w, text_width(cr, lines[j]));
      text += (j == 0 ? "" : " ") + lines[j];
    }
    if (drawn)
      drawn->y_ticks.push_back(
          {text, {area.x - kYTickGap - w, top - kWrappedAscent, w, kTickTextHeight * static_cast<double>(lines.size())}});
  }
}

// The y ticks in the plot's layout: numeric, rows inside the area, or
// wrapped category texts beside it.
void draw_y_ticks(cairo_t* cr, const PlotModel& m, const PlotLayout& layout, const Frame& f, DrawnPlot* drawn) {
  font(cr, kTickFont);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  if (m.y_ticks.empty() && !m.categorical_y)
    draw_value_y_ticks(cr, m, layout.y, layout.area, f, drawn);
  else if (layout.rows_inside)
    draw_rows_inside(cr, m, layout.area, f, drawn);
  else
    draw_wrapped_rows(cr, m, layout.area, layout.margins.left, f, drawn);
}

// The axis titles: the x title under the ticks; the y title (a value
// axis' title, or what the rows of a category axis are) turned beside the
// tick texts either way, and recorded.
void draw_axis_titles(cairo_t* cr, const PlotModel& m, const Area& area, double left, DrawnPlot* drawn) {
  font(cr, kTitleFont);
  if (!m.x_label.empty())
    show_text(cr, fitting(cr, m.x_label, m.x_short_label, area.w), area.x + area.w / 2, area.y + area.h + kXTitleBaseline,
              0.5);
  if (m.y_label.empty()) return;
  cairo_save(cr);
  const double title_x = area.x - left + kYTitleInset;  // the cell's left edge, or left of a centred square area
  cairo_translate(cr, title_x, area.y + area.h / 2);
  cairo_rotate(cr, -M_PI / 2);
  const std::string text = fitting(cr, m.y_label, m.y_short_label, area.h);
  show_text(cr, text, 0, 0, 0.5);
  cairo_restore(cr);
  if (drawn) {
    // The turned text's glyphs stand left of its baseline.
    const FontHeights fe = font_heights(cr);
    const double w = text_width(cr, text);
    drawn->has_y_title = true;
    drawn->y_title = {title_x - fe.ascent, area.y + area.h / 2 - w / 2, fe.ascent + fe.descent, w};
  }
}

// The plot's title lines, each centred over the area but inside the cell,
// and recorded.
void draw_plot_title(cairo_t* cr, const Area& cell, const PlotLayout& layout, DrawnPlot* drawn) {
  const Area& area = layout.area;
  font(cr, kTitleFont, true);
  for (std::size_t j = 0; j < layout.title_lines.size(); ++j) {
    const std::string& text = layout.title_lines[j];
    const double w = text_width(cr, text);
    const double tx = std::clamp(area.x + area.w / 2 - w / 2, cell.x + kTitleSide,
                                 std::max(cell.x + kTitleSide, cell.x + cell.w - kTitleSide - w));
    const double base = cell.y + kTitleBaseline + kTitleLine * static_cast<double>(j);
    show_text(cr, text, tx, base);
    if (drawn) drawn->titles.push_back({text, {tx, base - kTitleAscent, w, kTitleLine}});
  }
}

// What stands beside and below the area: the table at the top right with
// its colour ramps under it, the legend (below the area or in its box), and
// the inset's text.
void draw_plot_extras(cairo_t* cr, const PlotModel& m, const PlotLayout& layout) {
  const Area& area = layout.area;
  const Mark* table = table_of(m);
  const double table_h = table && m.table_beside ? kTableLine * table->lines.size() + kTablePad : 0;
  if (table && m.table_beside) draw_table(cr, *table, area.x + area.w + kTableGap, area.y, layout.margins.right - kTableRoom);
  const double ramp_top = area.y + kRampInset + (table_h > 0 ? table_h + kRampUnderTable : 0);
  const double ramp_h = std::min(area.y + area.h - ramp_top - kRampInset, kRampMaxHeight);
  if (m.has_ramp) draw_ramp(cr, m.ramp, m.ramp_title, false, area.x + area.w + kRampInset, ramp_top, ramp_h);
  if (m.has_ramp2)
    draw_ramp(cr, m.ramp2, m.ramp2_title, true, area.x + area.w + (m.has_ramp ? kSecondRamp : kRampInset), ramp_top, ramp_h);
  if (m.legend_below)
    legend_rows(cr, m.legend, m.legend_title, area.x, area.y + area.h + kLegendBelow, area.w, true);
  else if (layout.boxes.has_legend)
    draw_legend(cr, layout.boxes.legend, legend_entries_once(m.legend));
  if (layout.boxes.has_inset)
    if (const Mark* text = inset_of(m)) draw_text_box(cr, kStatisticsInset, text->lines, {}, layout.boxes.inset);
}

// One plot in its cell, laid out: its geometry recorded when asked, its
// facets with their x ticks, the y ticks, axis titles, title, and what
// stands beside the area.
void draw_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, const PlotLayout& layout,
               DrawnPlot* drawn) {
  if (m.bare) return draw_bare(cr, cell, m);
  if (drawn) record_geometry(cr, cell, m, x, layout, drawn);
  draw_facets(cr, cell, m, x, layout.y, layout.area, drawn);
  draw_y_ticks(cr, m, layout, Frame(layout.area, x, layout.y), drawn);
  draw_axis_titles(cr, m, layout.area, layout.margins.left, drawn);
  if (!m.title.empty()) draw_plot_title(cr, cell, layout, drawn);
  draw_plot_extras(cr, m, layout);
}

std::string first_text(const std::vector<Input>& texts, const std::string& role, const GraphInputs& in) {
  for (const Input& t : texts)
    if (t.role == role)
      if (std::string s = in.text(t); !s.empty()) return s;
  return {};
}

std::optional<double> layout_number(const Template& t, const GraphInputs& in, const char* role) {
  for (const Input& input : t.layout)
    if (input.role == role)
      if (const std::optional<double> v = in.number(input); v && *v >= 1) return v;
  return std::nullopt;
}

// The grid of a graph: the plots shown, in rows and columns.
struct Grid {
  std::vector<const Plot*> plots;
  int rows = 1, columns = 1;
  std::optional<double> height;
  double head = kTitleHeight;  // the title, subtitle and BY line above the plots
};

Grid grid_of(const Template& t, const GraphInputs* in) {
  Grid g;
  for (const Plot& plot : t.plots)
    if (!in || in->shows(plot)) g.plots.push_back(&plot);
  g.columns = t.columns;
  g.rows = t.rows;
  if (in && !in->by_line().empty()) g.head += 18;
  if (in && (!t.layout.empty() || g.plots.size() != t.plots.size())) {
    const int n = std::max<int>(1, static_cast<int>(g.plots.size()));
    // Without a number of columns sent: the template's columns, or one more
    // where that leaves fewer cells empty or keeps to the template's rows.
    if (const std::optional<double> c = layout_number(t, *in, "columns")) {
      g.columns = static_cast<int>(*c);
    } else {
      const int narrow = std::max(1, t.columns), wide = narrow + 1;
      const int narrow_rows = (n + narrow - 1) / narrow, wide_rows = (n + wide - 1) / wide;
      const bool widen = narrow_rows > t.rows || wide_rows * wide - n < narrow_rows * narrow - n;
      g.columns = widen && n > narrow ? wide : narrow;
    }
    g.columns = std::max(1, std::min(g.columns, n));
    g.rows = (n + g.columns - 1) / g.columns;
    if (const std::optional<double> r = layout_number(t, *in, "rows")) g.rows = std::max(g.rows, static_cast<int>(*r));
    g.height = layout_number(t, *in, "height");
  }
  // The template's grid and the one made for the plots shown hold a cell each.
  ZAV_ASSERT(g.columns >= 1 && g.rows >= 1);
  ZAV_ASSERT(!in || g.plots.size() <= static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows));
  return g;
}

GraphSize size_of(const Grid& g) {
  const int cell_w = g.columns > 1 ? 420 : 640;
  const int cell_h = g.rows > 1 ? 250 : 400;
  const int head = static_cast<int>(g.head);
  int height = head + cell_h * g.rows;
  if (g.height) height = std::max(head + 200, static_cast<int>(*g.height));
  return {cell_w * g.columns, height};
}

// An interval plot's title names its confidence interval ("Mean and
// Confidence Interval"); where no row has a limit, it names the statistic
// alone, the host text of the interval title's statistic.
std::string interval_title(const std::string& title, const std::vector<PlotModel>& models) {
  bool intervals = false;
  for (const PlotModel& m : models)
    for (const Mark& mk : m.marks) {
      if (mk.kind != Mark::interval) continue;
      intervals = true;
      if (std::isfinite(mk.a) || std::isfinite(mk.c) || mk.open_low || mk.open_high) return title;
    }
  if (!intervals) return title;
  static constexpr std::pair<int, int> kStatisticOf[] = {
      {kMeanIntervalTitle, kMeanText}, {kDifferenceIntervalTitle, kDifferenceText}, {kRatioIntervalTitle, kRatioText}};
  for (const auto& [titled, statistic] : kStatisticOf)
    if (title == procedure_text(titled)) return procedure_text(statistic);
  return title;
}

// The graph's title: its title text, else its label, named for its
// intervals (interval_title).
std::string graph_title(const Template& t, const GraphInputs& in, const std::vector<PlotModel>& models) {
  std::string title = first_text(t.texts, "title", in);
  if (title.empty()) title = in.graph().label;
  return interval_title(title, models);
}

// The items of a subtitle text, between its ", ".
std::vector<std::string> subtitle_items(const std::string& s) {
  std::vector<std::string> items;
  for (std::size_t at = 0;;) {
    const std::size_t comma = s.find(", ", at);
    items.push_back(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 2;
  }
}

// Every subtitle text sent ("p1, p2" for a pair), each once: a name that
// is the start of another ("w" beside "wx") is a name of its own. A text
// whose every item is shown already is left out: "p1" and "p2" beside
// "p1, p2".
std::vector<std::string> distinct_subtitles(const Template& t, const GraphInputs& in) {
  std::vector<std::string> subtitles, shown;
  for (const Input& text : t.texts)
    if (text.role == "subtitle")
      if (std::string s = in.text(text); !s.empty()) {
        const std::vector<std::string> items = subtitle_items(s);
        if (std::all_of(items.begin(), items.end(),
                        [&](const std::string& i) { return std::find(shown.begin(), shown.end(), i) != shown.end(); }))
          continue;
        shown.insert(shown.end(), items.begin(), items.end());
        subtitles.push_back(std::move(s));
      }
  return subtitles;
}

// A subtitle as shown: a name that is the short form of an axis text with
// a label of its own (the variable's name and label) shows as the label,
// as the axis does; names within other texts ("Difference week8 -
// baseline") likewise.
std::string subtitle_with_labels(const std::string& s, const Template& t, const GraphInputs& in) {
  for (const Plot& plot : t.plots)
    for (const char* axis : {"x", "y"}) {
      const std::string long_form = first_text(plot.texts, std::string(axis) + "_label", in);
      if (!long_form.empty() && first_text(plot.texts, std::string(axis) + "_short_label", in) == s) return long_form;
    }
  return in.with_labels(s);
}

// The graph's subtitles as one line, joined by ", ".
std::string graph_subtitle(const Template& t, const GraphInputs& in) {
  std::string subtitle;
  for (const std::string& s : distinct_subtitles(t, in))
    subtitle += (subtitle.empty() ? "" : ", ") + subtitle_with_labels(s, t, in);
  return subtitle;
}

// The head's lines, centred, within the graph's width less its sides, in
// points.
constexpr double kHeadTitleFont = 15;
constexpr double kHeadFont = 12;          // the BY line and the subtitle
constexpr double kHeadSide = 10;          // the least room between a head line and the graph's sides
constexpr double kHeadTitleBaseline = 24;  // the title's baseline below the graph's top
constexpr double kHeadLineBaseline = 44;  // the next line's
constexpr double kHeadLineStep = 18;      // a subtitle under a BY line this much lower

// The graph's texts above its plots: the title, the BY line of its BY
// group as the listing shows it, the subtitle.
void draw_head(cairo_t* cr, const Template& t, const GraphInputs& in, const GraphSize& size,
               const std::vector<PlotModel>& models, DrawnGraph* drawn) {
  const double room = size.width - 2 * kHeadSide, middle = size.width / 2.0;
  font(cr, kHeadTitleFont, true);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  const std::string title = fitting(cr, graph_title(t, in, models), "", room);
  show_text(cr, title, middle, kHeadTitleBaseline, 0.5);
  font(cr, kHeadFont);
  double line = kHeadLineBaseline;
  std::string by_shown;
  if (const std::string by = in.by_line(); !by.empty()) {
    by_shown = fitting(cr, by, "", room);
    show_text(cr, by_shown, middle, line, 0.5);
    line += kHeadLineStep;
  }
  const std::string subtitle = fitting(cr, graph_subtitle(t, in), "", room);
  show_text(cr, subtitle, middle, line, 0.5);
  if (drawn) {
    drawn->title = title;
    drawn->subtitle = subtitle;
    drawn->by_line = by_shown;
  }
}

// What a graph's plots show, gathered once for every surface it is drawn
// on (an SVG and a PNG file): the grid, the size, each plot's model (a
// profile plot's holds a mark per subject) and its axis ranges.
struct GraphModels {
  Grid grid;
  GraphSize size;
  std::vector<PlotModel> models;
  std::vector<std::pair<Range, Range>> ranges;
  bool values_on_x = false;
};

// The histogram classes the plots of a panel share: the breaks of the
// pooled values of every histogram among them, as of one sample; none for
// fewer than two histograms, or values all equal (each plot draws its
// spike).
std::vector<double> pooled_breaks(const std::vector<const Plot*>& plots, const GraphInputs& in) {
  WeightedValues pooled;
  int histograms = 0;
  for (const Plot* plot : plots)
    for (const Layer& layer : plot->layers) {
      if (layer.kind != LayerKind::histogram || !find_input(layer, "values")) continue;
      ++histograms;
      const WeightedValues one = distribution_sample(layer, in);
      pooled.values.insert(pooled.values.end(), one.values.begin(), one.values.end());
      pooled.weights.insert(pooled.weights.end(), one.weights.begin(), one.weights.end());
    }
  if (histograms < 2 || pooled.values.empty()) return {};
  const HistogramBins bins = weighted_histogram(pooled);
  const auto [lo, hi] = std::minmax_element(pooled.values.begin(), pooled.values.end());
  return *lo < *hi ? bins.breaks : std::vector<double>{};
}

bool draws_histogram(const PlotModel& m) {
  return m.y_from_zero && std::any_of(m.marks.begin(), m.marks.end(), [](const Mark& mk) { return mk.kind == Mark::bar; });
}

// The percent axes of a panel's histograms reach as high as the highest of
// them, so that their bars compare by eye.
void share_percent_axes(GraphModels& g) {
  double highest = -1;
  int histograms = 0;
  for (const PlotModel& m : g.models)
    if (draws_histogram(m)) {
      ++histograms;
      highest = std::max(highest, m.y.hi);
    }
  if (histograms < 2) return;
  for (std::size_t k = 0; k < g.models.size(); ++k)
    if (draws_histogram(g.models[k])) {
      g.models[k].y.add(highest);
      g.ranges[k].second = axis_ranges(g.models[k]).second;
    }
}

GraphModels model_graph(const Template& t, const GraphInputs& in) {
  GraphModels g;
  g.grid = grid_of(t, &in);
  g.size = size_of(g.grid);
  // The plots of a panel share their value axis: x when every plot runs
  // its values along x (distributions and boxes), else y (quantile plots).
  bool values_on_x = t.shared_axis, values_on_y = t.shared_axis;
  const std::vector<double> breaks = t.shared_axis ? pooled_breaks(g.grid.plots, in) : std::vector<double>{};
  for (const Plot* plot : g.grid.plots) {
    g.models.push_back(model_plot(*plot, in, breaks));
    g.ranges.push_back(axis_ranges(g.models.back()));
    values_on_x = values_on_x && plot->value_axis_x;
    values_on_y = values_on_y && !plot->value_axis_x && g.models.back().x_ticks.empty() && !g.models.back().square;
  }
  if (g.models.size() > 1 && (values_on_x || values_on_y)) {
    Range shared;
    for (const auto& r : g.ranges) {
      const Range& one = values_on_x ? r.first : r.second;
      shared.add(one.lo);
      shared.add(one.hi);
    }
    for (auto& r : g.ranges) (values_on_x ? r.first : r.second) = shared;
  }
  share_percent_axes(g);
  for (std::size_t k = 0; k < g.models.size(); ++k) sample_across_axis(g.models[k], g.ranges[k].first);
  g.values_on_x = values_on_x;
  return g;
}

// The cells of a graph's grid, in rows under its head: cell k is row
// k / columns, column k % columns.
struct Cells {
  double head = 0, w = 0, h = 0;
  int columns = 1;
  Area operator[](std::size_t k) const {
    const int r = static_cast<int>(k) / columns, c = static_cast<int>(k) % columns;
    return Area{c * w, head + r * h, w, h};
  }
};

Cells cells_of(const Grid& grid, const GraphSize& size) {
  return {grid.head, static_cast<double>(size.width) / grid.columns, (size.height - grid.head) / grid.rows,
          grid.columns};
}

// Plots sharing the x axis keep their areas aligned: each takes the
// widest margins any of them needs (a legend moved beside one of them).
// Rows of long level texts beside a box plot would widen every plot's
// left margin and leave a blank strip beside the value axes above it:
// those texts stand inside the box plot's area, over their rows, and the
// margin is the one the value axes need.
void align_margins(cairo_t* cr, const GraphModels& g, const Cells& cells, std::vector<PlotLayout>& layouts) {
  const std::vector<PlotModel>& models = g.models;
  Margins widest, values_widest;
  bool any_values = false;
  for (std::size_t k = 0; k < models.size(); ++k) {
    const PlotLayout& l = layouts[k];
    widest.left = std::max(widest.left, l.margins.left);
    widest.right = std::max(widest.right, l.margins.right);
    if (!models[k].y_ticks.empty()) continue;
    any_values = true;
    values_widest.left = std::max(values_widest.left, l.margins.left);
  }
  std::vector<bool> rows_inside(models.size(), false);
  if (any_values && widest.left > values_widest.left) {
    widest.left = values_widest.left;
    for (std::size_t k = 0; k < models.size(); ++k) rows_inside[k] = !models[k].y_ticks.empty();
  }
  for (std::size_t k = 0; k < models.size(); ++k)
    if (layouts[k].margins.left != widest.left || layouts[k].margins.right != widest.right)
      layouts[k] = layout_plot(cr, cells[k], models[k], g.ranges[k].first, g.ranges[k].second, &widest);
  // The rows' texts inside the area are laid out once the area is known;
  // the inset and the legend then go clear of them (the area stays, its
  // margins forced).
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (!rows_inside[k]) continue;
    const Frame f(layouts[k].area, g.ranges[k].first, layouts[k].y);
    std::vector<Box> texts;
    for (const DrawnText& row : rows_inside_texts(cr, models[k], layouts[k].area, f)) texts.push_back(row.box);
    layouts[k] = layout_plot(cr, cells[k], models[k], g.ranges[k].first, g.ranges[k].second, &widest, texts);
    layouts[k].rows_inside = true;
  }
}

// At most this many rounds of laying the histograms out again to agree on
// their percent axis.
constexpr int kPercentAxisRounds = 3;

// The histograms of a panel keep one percent axis: the highest that any
// of them took for the room of its inset and legend.
void align_percent_axes(cairo_t* cr, const GraphModels& g, const Cells& cells, std::vector<PlotLayout>& layouts) {
  const std::vector<PlotModel>& models = g.models;
  for (int round = 0; round < kPercentAxisRounds; ++round) {
    double top = -1;
    bool differ = false;
    for (std::size_t k = 0; k < models.size(); ++k)
      if (draws_histogram(models[k])) {
        differ = differ || (top >= 0 && layouts[k].y.hi != top);
        top = std::max(top, layouts[k].y.hi);
      }
    if (!differ) return;
    for (std::size_t k = 0; k < models.size(); ++k)
      if (draws_histogram(models[k]) && layouts[k].y.hi < top) {
        const Margins kept = layouts[k].margins;
        layouts[k] = layout_plot(cr, cells[k], models[k], g.ranges[k].first, {layouts[k].y.lo, top}, &kept);
      }
  }
}

// The layout of each plot in its cell, those of a panel aligned.
std::vector<PlotLayout> lay_out_plots(cairo_t* cr, const GraphModels& g, const Cells& cells) {
  std::vector<PlotLayout> layouts;
  for (std::size_t k = 0; k < g.models.size(); ++k)
    layouts.push_back(layout_plot(cr, cells[k], g.models[k], g.ranges[k].first, g.ranges[k].second, nullptr));
  if (g.models.size() > 1 && g.values_on_x) align_margins(cr, g, cells, layouts);
  align_percent_axes(cr, g, cells, layouts);
  return layouts;
}

// A plot's odds-ratio layer, which lays out its own axes
// (odds_ratio_layers.h); its layers' end for none.
std::vector<Layer>::const_iterator odds_ratio_layer(const Plot& plot) {
  return std::find_if(plot.layers.begin(), plot.layers.end(),
                      [](const Layer& l) { return l.kind == LayerKind::odds_ratio; });
}

// A factoid the graph carries stands inside the first plot, at its top
// left: this far right of the cell's left and below its top, and within
// the cell less these.
constexpr double kFactoidLeft = 70, kFactoidTop = 16;
constexpr double kFactoidWidthLess = 90, kFactoidHeightLess = 80;

// Draws the graph: its white ground, its head, each plot in its cell, and
// its factoid; what it drew where, in `drawn` (for the tests).
void draw_graph(cairo_t* cr, const Template& t, const GraphInputs& in, const GraphModels& g,
                DrawnGraph* drawn = nullptr) {
  ZAV_ASSERT(g.ranges.size() == g.models.size() && g.models.size() == g.grid.plots.size());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (drawn) drawn->size = g.size;
  draw_head(cr, t, in, g.size, g.models, drawn);
  const Cells cells = cells_of(g.grid, g.size);
  const std::vector<PlotLayout> layouts = lay_out_plots(cr, g, cells);
  for (std::size_t k = 0; k < g.models.size(); ++k) {
    const Plot& plot = *g.grid.plots[k];
    if (const auto odds_ratio = odds_ratio_layer(plot); odds_ratio != plot.layers.end()) {
      const Area cell = cells[k];
      draw_odds_ratio_layer(cr, {cell.x, cell.y, cell.w, cell.h}, *odds_ratio, in);
      continue;
    }
    DrawnPlot* record = nullptr;
    if (drawn) record = &drawn->plots.emplace_back();
    draw_plot(cr, cells[k], g.models[k], g.ranges[k].first, layouts[k], record);
  }
  draw_factoids(cr, in.graph(), {kFactoidLeft, cells.head + kFactoidTop, cells.w - kFactoidWidthLess,
                                 cells.h - kFactoidHeightLess});
}

struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

Status draw_on(cairo_surface_t* surface, const Template& t, const GraphInputs& in, const GraphModels& g) {
  if (Status ready = cairo_checked(cairo_surface_status(surface)); !ready) return ready;
  std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface));
  draw_graph(cr.get(), t, in, g);
  return cairo_checked(cairo_status(cr.get()));
}

}  // namespace

GraphSize graph_size(const Template& t, const GraphInputs& in) { return size_of(grid_of(t, &in)); }

DrawnGraph drawn_graph(const Template& t, const GraphInputs& in) {
  DrawnGraph drawn;
  const GraphSize size = graph_size(t, in);
  const cairo_rectangle_t extents{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
  Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents));
  std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface.get()));
  draw_graph(cr.get(), t, in, model_graph(t, in), &drawn);
  return drawn;
}

Status write_graph_files(const Template& t, const GraphInputs& in, const std::string& svg_path,
                         const std::string& png_path) {
  const GraphModels models = model_graph(t, in);
  const GraphSize& size = models.size;
  // Lines by the thousand drawn as an image for the one are drawn from the
  // same image for the other.
  const PolylineImages images;
  {
    Surface svg(cairo_svg_surface_create(svg_path.c_str(), size.width, size.height));
    if (Status drawn = draw_on(svg.get(), t, in, models); !drawn) return drawn;
    cairo_surface_finish(svg.get());  // writes the rest of the file
    if (Status written = cairo_checked(cairo_surface_status(svg.get())); !written) return written;
  }
  Surface png(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  if (Status drawn = draw_on(png.get(), t, in, models); !drawn) return drawn;
  return write_png_file(png.get(), png_path);
}

}  // namespace platform::render
