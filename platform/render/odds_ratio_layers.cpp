// Drawing the odds-ratio layer (see odds_ratio_layers.h): the rows' bars,
// their effect labels and statistics texts, the value axis (linear, or
// logarithmic in base e, 2 or 10 with ticks at the powers of the base) and
// the reference line, in either orientation.
#include "render/odds_ratio_layers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render/font_faces.h"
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

std::string tick_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buffer;
}

// The values m * 10^k (m among the multipliers) that fall on a log axis.
std::vector<std::pair<double, std::string>> decade_ticks(const ValueAxis& axis, const std::vector<double>& multipliers) {
  std::vector<std::pair<double, std::string>> ticks;
  const double eps = 1e-9 * (axis.hi - axis.lo);
  const double lo = std::pow(axis.base, axis.lo), hi = std::pow(axis.base, axis.hi);
  for (double k = std::floor(std::log10(lo)); k <= std::ceil(std::log10(hi)); ++k)
    for (double m : multipliers) {
      const double v = m * std::pow(10.0, k);
      if (const std::optional<double> u = axis.unit(v); u && *u >= axis.lo - eps && *u <= axis.hi + eps)
        ticks.push_back({*u, tick_text(v)});
    }
  return ticks;
}

// Ticks as (axis unit, text): on a log axis the powers of the base, or
// where fewer than three of them fall in the range the round values 1, 2
// and 5 (or every digit) of each decade; round values on a linear axis.
std::vector<std::pair<double, std::string>> value_ticks(const ValueAxis& axis) {
  std::vector<std::pair<double, std::string>> ticks;
  const double eps = 1e-9 * (axis.hi - axis.lo);
  if (axis.log) {
    // Every power while they are few, else every second or third one, so
    // that their texts do not run into each other.
    const double first = std::ceil(axis.lo - eps), powers = std::floor(axis.hi + eps) - first + 1;
    const double every = std::max(1.0, std::ceil(powers / 7));
    for (double k = first; k <= axis.hi + eps; k += every) {
      const double v = std::pow(axis.base, k);
      ticks.push_back({k, tick_text(axis.base == 10 || axis.base == 2 ? v : std::round(v * 100) / 100)});
    }
    if (ticks.size() >= 3) return ticks;
    ticks = decade_ticks(axis, {1, 2, 5});
    if (ticks.size() >= 3) return ticks;
    return decade_ticks(axis, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  }
  for (double v : pretty_breaks(axis.lo, axis.hi, 5))
    if (v >= axis.lo - eps && v <= axis.hi + eps) ticks.push_back({v, tick_text(v)});
  return ticks;
}

void font(cairo_t* cr, double size, bool bold = false) {
  set_font_face(cr, bold);
  cairo_set_font_size(cr, size);
}

double width_of(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// The text, cut with "..." to the room.
std::string cut(cairo_t* cr, std::string text, double room) {
  while (text.size() > 4 && width_of(cr, text) > room) text = text.substr(0, text.size() - 4) + "...";
  return text;
}

// Text at (x, y): anchor 0 left, 0.5 centre, 1 right; y is the baseline.
void show(cairo_t* cr, const std::string& text, double x, double y, double anchor) {
  cairo_move_to(cr, x - anchor * width_of(cr, text), y);
  cairo_show_text(cr, text.c_str());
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

}  // namespace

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
  const std::vector<std::pair<double, std::string>> ticks = value_ticks(axis);
  const double half_row = 1.0 / (2.0 * static_cast<double>(std::max<std::size_t>(rows, 1)));
  const std::vector<double> at =
      odds_ratio_row_positions(rows, statistic(in, "_OFFSETMIN", half_row), statistic(in, "_OFFSETMAX", half_row));
  auto label_of = [&](std::size_t r) {
    if (!std::isfinite(ratio[r]) && !show_missing) return std::string();
    return r < effects.size() ? effects[r] : std::string();
  };

  // The plot area inside the cell: room for the row labels and the
  // statistics beside the rows, the ticks and the axis texts.
  font(cr, 11);
  double label_room = 0, stats_room = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    label_room = std::max(label_room, width_of(cr, label_of(r)));
    if (r < stats.size()) stats_room = std::max(stats_room, width_of(cr, stats[r]));
  }
  const std::string value_label = text_of(layer, in, "or_label"), effect_label = text_of(layer, in, "effect_label");
  double left, right, top = 24, bottom;
  if (rows_down) {
    left = std::clamp(label_room + 16, 48.0, cell.w * 0.4);
    right = stats_room > 0 ? std::min(stats_room + 16, cell.w * 0.3) : 20;
    bottom = 48;
  } else {
    left = 64;
    right = 20;
    bottom = 48 + (stats_room > 0 ? 16 : 0);
  }
  const double ax = cell.x + left, ay = cell.y + top, aw = cell.w - left - right, ah = cell.h - top - bottom;
  // Pixel of an axis unit along the value axis, and of a row position.
  auto value_px = [&](double u) { return rows_down ? ax + axis.fraction(u) * aw : ay + ah - axis.fraction(u) * ah; };
  auto row_px = [&](double f) { return rows_down ? ay + f * ah : ax + f * aw; };

  cairo_set_source_rgb(cr, 0.98, 0.98, 0.99);
  cairo_rectangle(cr, ax, ay, aw, ah);
  cairo_fill(cr);

  cairo_save(cr);
  cairo_rectangle(cr, ax, ay, aw, ah);
  cairo_clip(cr);
  // Grid lines: along the ticks of the value axis and through the rows,
  // each where its axis's grid display is on; dotted with the pattern "dot".
  const bool dotted = text_of(layer, in, "grid_pattern") == "dot";
  const bool value_grid = text_of(layer, in, rows_down ? "x_grid" : "y_grid") == "auto_on";
  const bool row_grid = text_of(layer, in, rows_down ? "y_grid" : "x_grid") == "auto_on";
  cairo_set_source_rgb(cr, 0.72, 0.72, 0.76);
  cairo_set_line_width(cr, 1);
  if (dotted) {
    const double dash[] = {1, 3};
    cairo_set_dash(cr, dash, 2, 0);
  }
  if (value_grid)
    for (const auto& [u, text] : ticks) {
      const double p = value_px(u);
      rows_down ? line(cr, p, ay, p, ay + ah) : line(cr, ax, p, ax + aw, p);
    }
  if (row_grid)
    for (double f : at) {
      const double p = row_px(f);
      rows_down ? line(cr, ax, p, ax + aw, p) : line(cr, p, ay, p, ay + ah);
    }
  cairo_set_dash(cr, nullptr, 0, 0);

  // The reference line.
  if (const std::optional<double> ref = number_of(layer, in, "ref_line"))
    if (const std::optional<double> u = axis.unit(*ref)) {
      const double dash[] = {6, 4};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
      cairo_set_line_width(cr, 1.2);
      const double p = value_px(*u);
      rows_down ? line(cr, p, ay, p, ay + ah) : line(cr, ax, p, ax + aw, p);
      cairo_set_dash(cr, nullptr, 0, 0);
    }

  // One bar per row: the limits joined, capped where they lie on the axis
  // and an arrow where one lies off it, and a marker at the ratio.
  cairo_set_source_rgb(cr, 0.20, 0.42, 0.69);
  cairo_set_line_width(cr, 1.6);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::optional<double> mid = axis.unit(ratio[r]);
    if (!mid) continue;
    const double p = row_px(at[r]);
    const std::optional<double> lo = r < lower.size() ? axis.unit(lower[r]) : std::nullopt;
    const std::optional<double> hi = r < upper.size() ? axis.unit(upper[r]) : std::nullopt;
    const double lo_px = value_px(lo ? std::max(*lo, axis.lo) : axis.lo);
    const double hi_px = value_px(hi ? std::min(*hi, axis.hi) : axis.hi);
    if (lo || hi) {
      rows_down ? line(cr, lo ? lo_px : value_px(*mid), p, hi ? hi_px : value_px(*mid), p)
                : line(cr, p, lo ? lo_px : value_px(*mid), p, hi ? hi_px : value_px(*mid));
      for (const int side : {-1, 1}) {
        const std::optional<double>& limit = side < 0 ? lo : hi;
        if (!limit) continue;
        const double edge = side < 0 ? lo_px : hi_px;
        const bool off = side < 0 ? *limit < axis.lo : *limit > axis.hi;
        const double dir = side;
        if (off) {
          arrow(cr, edge, p, dir, rows_down);
        } else {
          rows_down ? line(cr, edge, p - 5, edge, p + 5) : line(cr, p - 5, edge, p + 5, edge);
        }
      }
    }
    const double m = value_px(*mid);
    const double mx = rows_down ? m : p, my = rows_down ? p : m;
    cairo_rectangle(cr, mx - 4, my - 4, 8, 8);
    cairo_fill(cr);
  }
  cairo_restore(cr);

  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, ax, ay, aw, ah);
  cairo_stroke(cr);

  // Value ticks, row labels and statistics.
  font(cr, 11);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  for (const auto& [u, text] : ticks) {
    const double p = value_px(u);
    if (rows_down) {
      line(cr, p, ay + ah, p, ay + ah + 5);
      show(cr, text, p, ay + ah + 18, 0.5);
    } else {
      line(cr, ax - 5, p, ax, p);
      show(cr, text, ax - 8, p + 4, 1);
    }
  }
  const double row_room = rows > 0 ? (rows_down ? ah : aw) / static_cast<double>(rows) : 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const double p = row_px(at[r]);
    const std::string label = label_of(r);
    const std::string stat = r < stats.size() ? stats[r] : std::string();
    if (rows_down) {
      show(cr, cut(cr, label, left - 12), ax - 8, p + 4, 1);
      if (!stat.empty()) show(cr, cut(cr, stat, right - 10), ax + aw + 6, p + 4, 0);
    } else {
      show(cr, cut(cr, label, std::max(row_room - 4, 24.0)), p, ay + ah + 18, 0.5);
      if (!stat.empty()) show(cr, cut(cr, stat, std::max(row_room - 4, 24.0)), p, ay + ah + 34, 0.5);
    }
  }

  // The page a graph of a paged plot shows ("Panel 2"), from its second
  // label, at the top right; nothing where it only repeats the title.
  const std::string& page = in.graph().second_label;
  if (!page.empty() && page != in.graph().label && page != text_of(layer, in, "title")) {
    font(cr, 11);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    show(cr, cut(cr, page, aw / 2), ax + aw, ay - 8, 1);
  }

  // Axis texts: the value axis's under or beside it, the row axis's above it.
  font(cr, 12);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  if (rows_down) {
    if (!value_label.empty()) show(cr, cut(cr, value_label, aw), ax + aw / 2, cell.y + cell.h - 10, 0.5);
    if (!effect_label.empty()) show(cr, cut(cr, effect_label, left + aw), cell.x + 6, ay - 8, 0);
  } else {
    if (!value_label.empty()) {
      cairo_save(cr);
      cairo_translate(cr, cell.x + 16, ay + ah / 2);
      cairo_rotate(cr, -M_PI / 2);
      show(cr, cut(cr, value_label, ah), 0, 0, 0.5);
      cairo_restore(cr);
    }
    if (!effect_label.empty()) show(cr, cut(cr, effect_label, aw), ax + aw / 2, cell.y + cell.h - 8, 0.5);
  }
}

}  // namespace platform::render
