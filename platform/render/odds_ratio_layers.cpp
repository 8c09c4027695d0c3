// Drawing the odds-ratio layer (see odds_ratio_layers.h): the rows' bars,
// their effect labels and statistics texts, the value axis (linear, or
// logarithmic in base e, 2 or 10 with ticks at the powers of the base) and
// the reference line, in either orientation.
#include "render/odds_ratio_layers.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render/plot_text.h"
#include "render/template_statistics.h"

namespace platform::render {

namespace {

const Input* input_of(const Layer& layer, const std::string& role) {
  for (const Input& in : layer.inputs)
    if (in.role == role) return &in;
  return nullptr;
}

std::string text_of(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* i = input_of(layer, role);
  return i ? in.text(*i) : std::string();
}

std::optional<double> number_of(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* i = input_of(layer, role);
  return i ? in.number(*i) : std::nullopt;
}

std::vector<double> column_numbers(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* i = input_of(layer, role);
  return i ? in.numbers(*i) : std::vector<double>{};
}

std::vector<std::string> column_texts(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* i = input_of(layer, role);
  return i ? in.texts(*i) : std::vector<std::string>{};
}

// The last value of a statistic the graph sent, or the fallback.
double statistic(const GraphInputs& in, const std::string& name, double fallback) {
  double value = fallback;
  for (const output::Attribute& a : in.graph().statistics)
    if (a.name == name && a.value.item_type == zav::ITEM_DOUBLE && std::isfinite(a.value.number)) value = a.value.number;
  return value;
}

// The value axis: where a value goes (linear, or log in the base) and
// the texts of its ticks.
struct ValueAxis {
  bool log = false;
  double base = 10;
  double lo = 0, hi = 1;  // in axis units (logarithms on a log axis)

  std::optional<double> unit(double v) const {
    if (!std::isfinite(v)) return std::nullopt;
    if (!log) return v;
    if (v <= 0) return std::nullopt;
    return std::log(v) / std::log(base);
  }
  double fraction(double u) const { return (u - lo) / (hi - lo); }
};

ValueAxis value_axis(const Layer& layer, const GraphInputs& in, const std::vector<std::vector<double>>& columns) {
  ValueAxis axis;
  axis.log = text_of(layer, in, "type") == "LOG";
  const std::string base = text_of(layer, in, "base");
  axis.base = base == "E" ? std::exp(1.0) : base == "2" ? 2.0 : 10.0;
  double lo = INFINITY, hi = -INFINITY;
  auto add = [&](double v) {
    if (const std::optional<double> u = axis.unit(v)) {
      lo = std::min(lo, *u);
      hi = std::max(hi, *u);
    }
  };
  for (const auto& column : columns)
    for (double v : column) add(v);
  if (const std::optional<double> ref = number_of(layer, in, "ref_line")) add(*ref);
  if (!(lo <= hi)) lo = hi = axis.log ? 0.0 : 1.0;
  if (hi == lo) {
    lo -= axis.log ? 0.5 : 1.0;
    hi += axis.log ? 0.5 : 1.0;
  } else {
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
  const std::optional<double> given_min = number_of(layer, in, "min"), given_max = number_of(layer, in, "max");
  if (given_min)
    if (const std::optional<double> u = axis.unit(*given_min)) lo = *u;
  if (given_max)
    if (const std::optional<double> u = axis.unit(*given_max)) hi = *u;
  if (!(lo < hi)) hi = lo + 1;
  axis.lo = lo;
  axis.hi = hi;
  return axis;
}

// The values m * 10^k (m among the multipliers) that fall on a log axis.
std::vector<OddsRatioTick> decade_ticks(const ValueAxis& axis, const std::vector<double>& multipliers) {
  std::vector<OddsRatioTick> ticks;
  const double eps = 1e-9 * (axis.hi - axis.lo);
  const double lo = std::pow(axis.base, axis.lo), hi = std::pow(axis.base, axis.hi);
  for (double k = std::floor(std::log10(lo)); k <= std::ceil(std::log10(hi)); ++k)
    for (double m : multipliers) {
      const double v = m * std::pow(10.0, k);
      if (const std::optional<double> u = axis.unit(v); u && *u >= axis.lo - eps && *u <= axis.hi + eps)
        ticks.push_back({*u, v, ""});
    }
  return ticks;
}

// The powers of the base on a log axis: every one while they are few,
// else every 2nd, 5th, 10th, 20th, 50th... (multiples of that step), so
// that their texts do not run into each other; only powers that are
// doubles above 0 (10^-330 is 0, 10^330 past the largest double).
std::vector<OddsRatioTick> power_ticks(const ValueAxis& axis) {
  const double eps = 1e-9 * (axis.hi - axis.lo);
  const double log_base = std::log(axis.base);
  const double lowest = std::ceil(std::log(DBL_TRUE_MIN) / log_base), highest = std::floor(std::log(DBL_MAX) / log_base);
  const double first = std::max(std::ceil(axis.lo - eps), lowest), last = std::min(std::floor(axis.hi + eps), highest);
  const double powers = last - first + 1;
  double every = 1;
  for (double decade = 1; every * 7 < powers; decade *= 10)
    for (double m : {1.0, 2.0, 5.0, 10.0})
      if (every * 7 < powers) every = m * decade;
  std::vector<OddsRatioTick> ticks;
  for (double k = std::ceil(first / every) * every; k <= last; k += every) {
    double v = std::pow(axis.base, k);
    // Powers of e by their first three digits (e^-10 is 4.54e-05).
    if (axis.base != 10 && axis.base != 2) {
      char three[32];
      std::snprintf(three, sizeof three, "%.3g", v);
      v = std::strtod(three, nullptr);
    }
    if (v > 0 && std::isfinite(v)) ticks.push_back({k, v, ""});
  }
  return ticks;
}

// Ticks as (axis unit, value, text): on a log axis the powers of the base,
// or where fewer than three of them fall in the range the round values 1,
// 2 and 5 (or every digit) of each decade; round values on a linear axis.
// Their texts in one form, as every axis has them (plot_text.h).
std::vector<OddsRatioTick> value_ticks(const ValueAxis& axis) {
  std::vector<OddsRatioTick> ticks;
  const double eps = 1e-9 * (axis.hi - axis.lo);
  if (axis.log) {
    ticks = power_ticks(axis);
    if (ticks.size() < 3) ticks = decade_ticks(axis, {1, 2, 5});
    if (ticks.size() < 3) ticks = decade_ticks(axis, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  } else {
    for (double v : pretty_breaks(axis.lo, axis.hi, 5))
      if (v >= axis.lo - eps && v <= axis.hi + eps) ticks.push_back({v, v, ""});
  }
  std::vector<double> values;
  for (const OddsRatioTick& t : ticks) values.push_back(t.value);
  const std::vector<std::string> texts = axis.log ? log_tick_texts(values) : tick_texts(values);
  for (std::size_t k = 0; k < ticks.size(); ++k) ticks[k].text = texts[k];
  return ticks;
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// An arrow head at (x, y) pointing along the value axis (dir -1 or +1).
void arrow(cairo_t* cr, double x, double y, double dir, bool rows_down) {
  const double a = 7, b = 4;
  if (rows_down) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - dir * a, y - b);
    cairo_line_to(cr, x - dir * a, y + b);
  } else {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - b, y + dir * a);
    cairo_line_to(cr, x + b, y + dir * a);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The layout of the odds-ratio plot in its cell, in points.
constexpr double kTextFont = 11;        // ticks, row labels, statistics and the page
constexpr double kAxisFont = 12;        // the axis texts
constexpr double kAreaTop = 24;         // the area's top below the cell's
constexpr double kAreaBottom = 48;      // the area's bottom above the cell's
constexpr double kStatsBelow = 16;      // ... and this more when statistics stand under horizontal rows
constexpr double kLabelPad = 16;        // beside the widest row label or statistics text
constexpr double kLeastLabelRoom = 48;  // rows down: the least left margin
constexpr double kMostLabelShare = 0.4; // ... and the most, as a share of the cell's width
constexpr double kMostStatsShare = 0.3; // the most right margin for the statistics
constexpr double kRightMargin = 20;     // without statistics
constexpr double kHorizontalLeft = 64;  // rows across: the left margin
constexpr double kCapHalf = 5;          // half a limit's cap
constexpr double kMarkerHalf = 4;       // half the ratio's square marker
constexpr double kTickLength = 5;
constexpr double kBelowBaseline = 18;   // a text's baseline under the area: ticks, or row labels across
constexpr double kStatsBaseline = 34;   // rows across: the statistics' baseline under the area
constexpr double kTextGap = 8;          // between a text left of the area and the area
constexpr double kTextDrop = 4;         // a text's baseline below the line it labels
constexpr double kLabelRoom = 12;       // rows down: a row label's width is the left margin less this
constexpr double kStatsRoom = 10;       // ... a statistics text's the right margin less this
constexpr double kStatsGap = 6;         // ... and its start right of the area
constexpr double kRowRoomPad = 4;       // rows across: a text's width is its row's less this
constexpr double kLeastRowRoom = 24;    // ... but at least this
constexpr double kAboveArea = 8;        // the page's and a rows-down effect label's baseline above the area
constexpr double kEffectIndent = 6;     // a rows-down effect label's start right of the cell's left
constexpr double kValueLabelBottom = 10;   // rows down: the value axis text's baseline above the cell's bottom
constexpr double kEffectLabelBottom = 8;   // rows across: the effect axis text's
constexpr double kTurnedLabelInset = 16;   // rows across: the turned value axis text right of the cell's left

// Where the plot's area stands in its cell and where a value and a row go
// in it, rows down (the value axis across) or across.
struct OddsRatioFrame {
  bool rows_down = true;
  double left = 0, right = 0;  // the margins beside the area
  double ax = 0, ay = 0, aw = 0, ah = 0;
  const ValueAxis* axis = nullptr;

  // Pixel of an axis unit along the value axis, and of a row position.
  double value_px(double u) const { return rows_down ? ax + axis->fraction(u) * aw : ay + ah - axis->fraction(u) * ah; }
  double row_px(double f) const { return rows_down ? ay + f * ah : ax + f * aw; }
  // A line across the area at a value, and at a row.
  void value_line(cairo_t* cr, double u) const {
    const double p = value_px(u);
    rows_down ? line(cr, p, ay, p, ay + ah) : line(cr, ax, p, ax + aw, p);
  }
  void row_line(cairo_t* cr, double f) const {
    const double p = row_px(f);
    rows_down ? line(cr, ax, p, ax + aw, p) : line(cr, p, ay, p, ay + ah);
  }
};

// The area inside the cell: room for the row labels and the statistics
// beside the rows, the ticks and the axis texts.
OddsRatioFrame frame_of(const OddsRatioCell& cell, const ValueAxis& axis, bool rows_down, double label_room,
                        double stats_room) {
  OddsRatioFrame f;
  f.rows_down = rows_down;
  f.axis = &axis;
  double top = kAreaTop, bottom;
  if (rows_down) {
    f.left = std::clamp(label_room + kLabelPad, kLeastLabelRoom, cell.w * kMostLabelShare);
    f.right = stats_room > 0 ? std::min(stats_room + kLabelPad, cell.w * kMostStatsShare) : kRightMargin;
    bottom = kAreaBottom;
  } else {
    f.left = kHorizontalLeft;
    f.right = kRightMargin;
    bottom = kAreaBottom + (stats_room > 0 ? kStatsBelow : 0);
  }
  f.ax = cell.x + f.left;
  f.ay = cell.y + top;
  f.aw = cell.w - f.left - f.right;
  f.ah = cell.h - top - bottom;
  return f;
}

// Grid lines: along the ticks of the value axis and through the rows,
// each where its axis's grid display is on; dotted with the pattern "dot".
void draw_grid(cairo_t* cr, const OddsRatioFrame& f, const Layer& layer, const GraphInputs& in,
               const std::vector<OddsRatioTick>& ticks, const std::vector<double>& at) {
  const bool dotted = text_of(layer, in, "grid_pattern") == "dot";
  const bool value_grid = text_of(layer, in, f.rows_down ? "x_grid" : "y_grid") == "auto_on";
  const bool row_grid = text_of(layer, in, f.rows_down ? "y_grid" : "x_grid") == "auto_on";
  cairo_set_source_rgb(cr, 0.72, 0.72, 0.76);
  cairo_set_line_width(cr, 1);
  if (dotted) {
    const double dash[] = {1, 3};
    cairo_set_dash(cr, dash, 2, 0);
  }
  if (value_grid)
    for (const OddsRatioTick& t : ticks) f.value_line(cr, t.at);
  if (row_grid)
    for (double r : at) f.row_line(cr, r);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// The reference line, dashed, where its value lies on the axis.
void draw_reference(cairo_t* cr, const OddsRatioFrame& f, const Layer& layer, const GraphInputs& in) {
  const std::optional<double> ref = number_of(layer, in, "ref_line");
  if (!ref) return;
  const std::optional<double> u = f.axis->unit(*ref);
  if (!u) return;
  const double dash[] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  cairo_set_line_width(cr, 1.2);
  f.value_line(cr, *u);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// One row's bar at row pixel p: the limits joined, capped where they lie
// on the axis and an arrow where one lies off it, and a marker at the ratio.
void draw_bar(cairo_t* cr, const OddsRatioFrame& f, double p, double mid, std::optional<double> lo,
              std::optional<double> hi) {
  const ValueAxis& axis = *f.axis;
  const bool rows_down = f.rows_down;
  const double lo_px = f.value_px(lo ? std::max(*lo, axis.lo) : axis.lo);
  const double hi_px = f.value_px(hi ? std::min(*hi, axis.hi) : axis.hi);
  if (lo || hi) {
    rows_down ? line(cr, lo ? lo_px : f.value_px(mid), p, hi ? hi_px : f.value_px(mid), p)
              : line(cr, p, lo ? lo_px : f.value_px(mid), p, hi ? hi_px : f.value_px(mid));
    for (const int side : {-1, 1}) {
      const std::optional<double>& limit = side < 0 ? lo : hi;
      if (!limit) continue;
      const double edge = side < 0 ? lo_px : hi_px;
      const bool off = side < 0 ? *limit < axis.lo : *limit > axis.hi;
      const double dir = side;
      if (off) {
        arrow(cr, edge, p, dir, rows_down);
      } else {
        rows_down ? line(cr, edge, p - kCapHalf, edge, p + kCapHalf) : line(cr, p - kCapHalf, edge, p + kCapHalf, edge);
      }
    }
  }
  const double m = f.value_px(mid);
  const double mx = rows_down ? m : p, my = rows_down ? p : m;
  cairo_rectangle(cr, mx - kMarkerHalf, my - kMarkerHalf, 2 * kMarkerHalf, 2 * kMarkerHalf);
  cairo_fill(cr);
}

// The bars of the rows whose ratio lies on the axis.
void draw_bars(cairo_t* cr, const OddsRatioFrame& f, const std::vector<double>& lower, const std::vector<double>& ratio,
               const std::vector<double>& upper, const std::vector<double>& at) {
  cairo_set_source_rgb(cr, 0.20, 0.42, 0.69);
  cairo_set_line_width(cr, 1.6);
  for (std::size_t r = 0; r < ratio.size(); ++r) {
    const std::optional<double> mid = f.axis->unit(ratio[r]);
    if (!mid) continue;
    const std::optional<double> lo = r < lower.size() ? f.axis->unit(lower[r]) : std::nullopt;
    const std::optional<double> hi = r < upper.size() ? f.axis->unit(upper[r]) : std::nullopt;
    draw_bar(cr, f, f.row_px(at[r]), *mid, lo, hi);
  }
}

// The value axis's ticks with their texts, under the area or left of it.
void draw_value_ticks(cairo_t* cr, const OddsRatioFrame& f, const std::vector<OddsRatioTick>& ticks) {
  for (const OddsRatioTick& t : ticks) {
    const double p = f.value_px(t.at);
    if (f.rows_down) {
      line(cr, p, f.ay + f.ah, p, f.ay + f.ah + kTickLength);
      show_text(cr, t.text, p, f.ay + f.ah + kBelowBaseline, 0.5);
    } else {
      line(cr, f.ax - kTickLength, p, f.ax, p);
      show_text(cr, t.text, f.ax - kTextGap, p + kTextDrop, 1);
    }
  }
}

// Each row's label and statistics: beside the area rows down, under it
// across, cut to their room.
void draw_row_texts(cairo_t* cr, const OddsRatioFrame& f, const std::vector<std::string>& labels,
                    const std::vector<std::string>& stats, const std::vector<double>& at) {
  const std::size_t rows = labels.size();
  const double row_room = rows > 0 ? (f.rows_down ? f.ah : f.aw) / static_cast<double>(rows) : 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const double p = f.row_px(at[r]);
    const std::string& label = labels[r];
    const std::string stat = r < stats.size() ? stats[r] : std::string();
    if (f.rows_down) {
      show_text(cr, fitting(cr, label, "", f.left - kLabelRoom), f.ax - kTextGap, p + kTextDrop, 1);
      if (!stat.empty()) show_text(cr, fitting(cr, stat, "", f.right - kStatsRoom), f.ax + f.aw + kStatsGap, p + kTextDrop, 0);
    } else {
      show_text(cr, fitting(cr, label, "", std::max(row_room - kRowRoomPad, kLeastRowRoom)), p, f.ay + f.ah + kBelowBaseline, 0.5);
      if (!stat.empty())
        show_text(cr, fitting(cr, stat, "", std::max(row_room - kRowRoomPad, kLeastRowRoom)), p, f.ay + f.ah + kStatsBaseline, 0.5);
    }
  }
}

// The page a graph of a paged plot shows ("Panel 2"), from its second
// label, at the top right; nothing where it only repeats the title.
void draw_page(cairo_t* cr, const OddsRatioFrame& f, const Layer& layer, const GraphInputs& in) {
  const std::string& page = in.graph().second_label;
  if (page.empty() || page == in.graph().label || page == text_of(layer, in, "title")) return;
  font(cr, kTextFont);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  show_text(cr, fitting(cr, page, "", f.aw / 2), f.ax + f.aw, f.ay - kAboveArea, 1);
}

// Axis texts: the value axis's under or beside it, the row axis's above it.
void draw_axis_texts(cairo_t* cr, const OddsRatioCell& cell, const OddsRatioFrame& f, const std::string& value_label,
                     const std::string& effect_label) {
  font(cr, kAxisFont);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  const double ax = f.ax, ay = f.ay, aw = f.aw, ah = f.ah;
  if (f.rows_down) {
    if (!value_label.empty())
      show_text(cr, fitting(cr, value_label, "", aw), ax + aw / 2, cell.y + cell.h - kValueLabelBottom, 0.5);
    if (!effect_label.empty())
      show_text(cr, fitting(cr, effect_label, "", f.left + aw), cell.x + kEffectIndent, ay - kAboveArea, 0);
  } else {
    if (!value_label.empty()) {
      cairo_save(cr);
      cairo_translate(cr, cell.x + kTurnedLabelInset, ay + ah / 2);
      cairo_rotate(cr, -M_PI / 2);
      show_text(cr, fitting(cr, value_label, "", ah), 0, 0, 0.5);
      cairo_restore(cr);
    }
    if (!effect_label.empty())
      show_text(cr, fitting(cr, effect_label, "", aw), ax + aw / 2, cell.y + cell.h - kEffectLabelBottom, 0.5);
  }
}

}  // namespace

std::vector<OddsRatioTick> odds_ratio_ticks(bool log_axis, double base, double lo, double hi) {
  ValueAxis axis;
  axis.log = log_axis;
  axis.base = base;
  axis.lo = lo;
  axis.hi = hi;
  return value_ticks(axis);
}

std::vector<double> odds_ratio_row_positions(std::size_t rows, double offset_min, double offset_max) {
  std::vector<double> at;
  if (rows == 1) at.push_back(offset_min);
  const double span = 1 - offset_min - offset_max;
  for (std::size_t r = 0; rows > 1 && r < rows; ++r)
    at.push_back(offset_min + span * static_cast<double>(r) / static_cast<double>(rows - 1));
  return at;
}

void draw_odds_ratio_layer(cairo_t* cr, const OddsRatioCell& cell, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> lower = column_numbers(layer, in, "lower"), ratio = column_numbers(layer, in, "ratio"),
                            upper = column_numbers(layer, in, "upper");
  const std::vector<std::string> effects = column_texts(layer, in, "effect"), stats = column_texts(layer, in, "stats");
  const std::size_t rows = ratio.size();
  const bool rows_down = text_of(layer, in, "orient") != "HORIZONTAL";
  const bool show_missing = number_of(layer, in, "display_missing").value_or(0) != 0;
  const ValueAxis axis = value_axis(layer, in, {lower, ratio, upper});
  const std::vector<OddsRatioTick> ticks = value_ticks(axis);
  const double half_row = 1.0 / (2.0 * static_cast<double>(std::max<std::size_t>(rows, 1)));
  const std::vector<double> at =
      odds_ratio_row_positions(rows, statistic(in, "_OFFSETMIN", half_row), statistic(in, "_OFFSETMAX", half_row));
  // A row's label: its effect, but none for a missing ratio unless missing ones are shown.
  std::vector<std::string> labels(rows);
  for (std::size_t r = 0; r < rows; ++r)
    if (std::isfinite(ratio[r]) || show_missing) labels[r] = r < effects.size() ? effects[r] : std::string();

  font(cr, kTextFont);
  double label_room = 0, stats_room = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    label_room = std::max(label_room, text_width(cr, labels[r]));
    if (r < stats.size()) stats_room = std::max(stats_room, text_width(cr, stats[r]));
  }
  const std::string value_label = text_of(layer, in, "or_label"), effect_label = text_of(layer, in, "effect_label");
  const OddsRatioFrame f = frame_of(cell, axis, rows_down, label_room, stats_room);

  cairo_set_source_rgb(cr, 0.98, 0.98, 0.99);
  cairo_rectangle(cr, f.ax, f.ay, f.aw, f.ah);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_rectangle(cr, f.ax, f.ay, f.aw, f.ah);
  cairo_clip(cr);
  draw_grid(cr, f, layer, in, ticks, at);
  draw_reference(cr, f, layer, in);
  draw_bars(cr, f, lower, ratio, upper, at);
  cairo_restore(cr);

  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, f.ax, f.ay, f.aw, f.ah);
  cairo_stroke(cr);

  font(cr, kTextFont);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  draw_value_ticks(cr, f, ticks);
  draw_row_texts(cr, f, labels, stats, at);
  draw_page(cr, f, layer, in);
  draw_axis_texts(cr, cell, f, value_label, effect_label);
}

}  // namespace platform::render
