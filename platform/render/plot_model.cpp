// The first pass of a plot (see plot_model.h): its layers' marks, each by
// the file of its family of graphs, and its titles, axis texts and tick
// texts from the plot's texts; with the lookups every layer's first pass
// shares.
#include "render/plot_model.h"

#include <algorithm>
#include <string>

#include "render/distinct_values.h"
#include "render/effect_layers.h"
#include "render/procedure_layers.h"
#include "zav/verify.h"

namespace platform::render {

const Input* find_input(const Layer& layer, const std::string& role) {
  for (const Input& in : layer.inputs)
    if (in.role == role) return &in;
  return nullptr;
}

Groups group_rows(const Layer& layer, const GraphInputs& in, std::size_t rows) {
  Groups g;
  g.of_row.assign(rows, 0);
  const Input* group = find_input(layer, "group");
  if (!group || !in.column(*group)) {
    g.keys.push_back("");
    g.labels.push_back("");
    return g;
  }
  const DistinctValues values = distinct_values(group, in, rows);
  const std::vector<std::string> texts = value_texts(values);
  // A group's label is its "group_label" text in its first row, else the
  // value's own text (read for the first rows only: a group has millions).
  const Input* label = find_input(layer, "group_label");
  std::vector<std::string> label_of(texts.size());
  std::vector<bool> labelled(texts.size(), false);
  for (std::size_t r = 0; r < rows; ++r) {
    const int k = values.of_row[r];
    if (k < 0 || labelled[static_cast<std::size_t>(k)]) continue;
    labelled[static_cast<std::size_t>(k)] = true;
    std::string text = label ? in.text_at(*label, r) : std::string();
    label_of[static_cast<std::size_t>(k)] = text.empty() ? texts[static_cast<std::size_t>(k)] : std::move(text);
  }
  // Numbers in their order, texts in the order of their first rows.
  std::vector<std::size_t> order(texts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  if (values.numeric)
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values.numbers[a] < values.numbers[b]; });
  std::vector<int> position(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    position[order[k]] = static_cast<int>(k);
    g.keys.push_back(texts[order[k]]);
    g.labels.push_back(label_of[order[k]]);
  }
  for (std::size_t r = 0; r < rows; ++r) g.of_row[r] = values.of_row[r] < 0 ? -1 : position[values.of_row[r]];
  ZAV_ASSERT(g.labels.size() == g.keys.size() && g.of_row.size() == rows);
  return g;
}

std::string caption_of(const Layer& layer, const GraphInputs& in) {
  const Input* caption = find_input(layer, "caption");
  std::string text = caption ? in.text(*caption) : std::string();
  return text.empty() ? layer.caption : text;
}

namespace {

// The confidence level in the legend: the interval bars' entry, and the
// band's where the graph sends no caption of its own.
void state_confidence(PlotModel& m, const std::string& level) {
  // Only bars that draw a limit: a row whose limits are missing claims none.
  const bool bars = std::any_of(m.marks.begin(), m.marks.end(), [](const Mark& mk) {
    return mk.kind == Mark::interval && !mk.equivalence && (usable(mk.a) || usable(mk.c));
  });
  if (bars) m.legend.insert(m.legend.begin(), {level + "% Confidence Limits", Mark::interval, 0});
  for (LegendEntry& e : m.legend)
    if (e.kind == Mark::band && e.text == "Confidence") e.text = level + "% Confidence";
}

// The axis texts of the axes that name what their columns hold: the label
// of the first layer's column there, where it has one. A label that is not
// the axis text sent (a standardised regressor's) is never swapped for the
// short form, which would drop what it says.
void label_axes_by_columns(PlotModel& m, const Plot& plot, const GraphInputs& in) {
  for (char axis : plot.axes_from_columns) {
    const std::string role(1, axis);
    for (const Layer& layer : plot.layers) {
      const Input* input = find_input(layer, role);
      if (!input || input->read != Read::column) continue;
      const output::ColumnRecord* column = in.column(*input);
      if (column && column->has_label && !column->label.empty()) {
        std::string& label = axis == 'x' ? m.x_label : m.y_label;
        std::string& short_label = axis == 'x' ? m.x_short_label : m.y_short_label;
        std::string text = column->label;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text != label) {
          label = text;
          short_label.clear();
        }
      }
      break;
    }
  }
}

}  // namespace

PlotModel model_plot(const Plot& plot, const GraphInputs& in, std::vector<double> shared_breaks) {
  PlotModel m;
  m.shared_breaks = std::move(shared_breaks);
  for (const Layer& layer : plot.layers) {
    switch (layer.kind) {
      case LayerKind::histogram:
      case LayerKind::normal_density:
      case LayerKind::kernel_density:
      case LayerKind::inset:
      case LayerKind::box:
      case LayerKind::band:
      case LayerKind::reference_line:
      case LayerKind::interval_bars:
      case LayerKind::scatter:
      case LayerKind::series:
      case LayerKind::qq_points:
      case LayerKind::diagonal: add_procedure_layer(m, layer, in); break;
      case LayerKind::effect_fit: add_effect_fit(m, layer, in); break;
      case LayerKind::fit_band:
      case LayerKind::fit_curve:
      case LayerKind::observations:
      case LayerKind::horizontal_line:
      case LayerKind::cutoff_line:
      case LayerKind::needles:
      case LayerKind::contour:
      case LayerKind::statistics_table:
      case LayerKind::spread:
      case LayerKind::category_points:
      case LayerKind::smooth: add_fit_layer(m, layer, in); break;
      // No marks of their own: the legend lists the layers above, and the
      // renderer draws the odds-ratio bars itself (odds_ratio_layers.h).
      case LayerKind::legend:
      case LayerKind::odds_ratio: break;
      // Every kind is listed, with no default: a new kind that is not
      // given its place here is a compiler warning, not a layer that
      // silently draws nothing.
    }
  }
  std::vector<std::string> titles;
  if (!plot.title.empty()) titles.push_back(plot.title);
  std::string title_of;
  for (const Input& t : plot.texts) {
    const std::string text = t.read == Read::text ? in.text(t) : std::string();
    if (t.role == "title" && !text.empty()) titles.push_back(text);
    if (t.role == "title_of") title_of = text;
    // Of several inputs for one axis text, the last one sent.
    if (t.role == "x_label" && !text.empty()) m.x_label = text;
    if (t.role == "x_short_label" && !text.empty()) m.x_short_label = text;
    if (t.role == "y_label" && !text.empty()) m.y_label = text;
    if (t.role == "y_short_label" && !text.empty()) m.y_short_label = text;
    if (t.role == "legend_title") m.legend_title = text;
    if (t.role == "confidence" && !text.empty()) state_confidence(m, text);
    if (t.role.rfind("x_tick_", 0) == 0 && t.role != "x_tick_labels" && !text.empty())
      m.x_ticks[std::stod(t.role.substr(7))] = in.with_labels(text);  // a variable's name: its label
    if (t.role == "x_tick_labels") {
      // Texts of a category column beside the x column of the first layer that has one.
      for (const Layer& layer : plot.layers) {
        const Input* x = find_input(layer, "x");
        if (!x) continue;
        // Read row by row where the rows are kept: a crossover has millions.
        const ColumnNumbers xs = in.number_column(*x);
        const ColumnTexts labels = in.text_column(t);
        for (std::size_t r = 0; r < xs.size() && r < labels.size(); ++r) {
          const double at = xs[r];
          if (!usable(at)) continue;
          std::string label = labels[r];
          if (!label.empty()) m.x_ticks[at] = std::move(label);
        }
        break;
      }
    }
  }
  m.bare = !plot.layers.empty() && std::all_of(plot.layers.begin(), plot.layers.end(), [](const Layer& l) {
    return l.kind == LayerKind::statistics_table || l.kind == LayerKind::legend;
  });
  for (std::size_t k = 0; k < titles.size(); ++k) m.title += (k ? ", " : "") + titles[k];
  if (!title_of.empty() && !m.title.empty()) m.title = title_of + " = " + m.title;
  if (m.x_label.empty()) m.x_label = plot.x_label;
  if (m.y_label.empty()) m.y_label = plot.y_label;
  label_axes_by_columns(m, plot, in);
  for (const auto& [x, label] : m.x_ticks) {
    m.x.add(x - 0.25);
    m.x.add(x + 0.25);
  }
  return m;
}

}  // namespace platform::render
