// The template table: the rows of the procedure's graphs (every template
// name the module emits under "Quor.Borva.Graphics.", written as data), and
// the join of all sets of rows (template_sets.h). Data object indexes are the
// places at which the graph attaches its objects (the statistics object,
// the observation objects of its design).
#include "render/template_table.h"

#include <algorithm>

#include "host_api.h"
#include "render/template_sets.h"
#include "zav/host_records.h"

namespace platform::render {

// Describes, purely as data, the graphs of the procedure: which layers each plot holds, which
// inputs those layers read and how the plots sit in a grid. Small builders make the plots that
// recur, and procedure_templates combines them with graph-level texts into named rows. Those rows
// are joined with the fit and effect sets once, on first use, and every later lookup searches that
// one constant table. A row found by name can then be flattened into the list of distinct inputs
// it reads. The object indexes in the rows must agree with the order in which a graph attaches its
// data, since nothing here checks them.
std::string procedure_text(int number) { return message_text(zav::CATALOG_PROCEDURE, number); }

namespace {

// The distribution of one column: histogram, normal and kernel density,
// the sample statistics and a legend.
std::vector<Layer> distribution(const char* values, int data) {
  // Each layer carries its own copy of the column and the lognormal flag, because a layer sees
  // only its own inputs. Change them together, or the bars, the curves and the sample statistics
  // would describe different samples or scales.
  return {{LayerKind::histogram, {column("values", values, data), flag("lognormal", "_LOGNORMAL")}, ""},
          {LayerKind::normal_density, {column("values", values, data), flag("lognormal", "_LOGNORMAL")}, "Normal"},
          {LayerKind::kernel_density, {column("values", values, data), flag("lognormal", "_LOGNORMAL")}, "Kernel"},
          {LayerKind::inset, {column("values", values, data), flag("lognormal", "_LOGNORMAL")}, ""},
          {LayerKind::legend, {}, ""}};
}

Plot distribution_plot(const char* values, int data, std::vector<Input> texts) {
  // The fields are set by position: layers, texts, x_label (empty), y_label, value_axis_x. A field
  // added to Plot ahead of these would shift the values, so new ones belong at the end with a
  // default.
  Plot plot{distribution(values, data), std::move(texts), "", "Percent", true};
  return plot;
}

// A box of the analysis values over the confidence band of the mean, with
// the null value and the equivalence bounds (object 0 the observations,
// object 1 the statistics row).
Plot box_with_band(bool short_label) {
  Plot plot;
  // The limits may arrive as columns of object 0 or as plain numbers, while the null value and the
  // bounds come from the statistics row, object 1, and are optional, so a graph without them still
  // fits this row. Only the lower bound has a caption; the upper one shares its "bound" style but
  // has an empty caption, so the pair is named once.
  plot.layers = {
      {LayerKind::band,
       {column_or_number("lower", "_LCL", 0), column_or_number("upper", "_UCL", 0), number("view_min", "_VIEWMIN"),
        number("view_max", "_VIEWMAX"), flag("lower_open", "_ISLOWER"), flag("upper_open", "_ISUPPER"),
        text("caption", "_CONFLAB"), flag("tost", "_TOST"), flag("lognormal", "_LOGNORMAL")},
       "Confidence"},
      {LayerKind::reference_line, {column("value", "_H0", 1, false), flag("lognormal", "_LOGNORMAL")}, "Null value"},
      {LayerKind::reference_line, {column("value", "_LEQB", 1, false), flag("lognormal", "_LOGNORMAL")},
       procedure_text(kEquivalenceBoundsText), "bound"},
      {LayerKind::reference_line, {column("value", "_UEQB", 1, false), flag("lognormal", "_LOGNORMAL")}, "",
       "bound"},
      {LayerKind::box, {column("values", "_Y", 0), column("id", "_OBSVAR", 0, false), flag("lognormal", "_LOGNORMAL")},
       ""},
      {LayerKind::legend, {}, ""}};
  plot.texts = {text("x_label", "_XLAB")};
  if (short_label) plot.texts.push_back(text("x_short_label", "_SHORTXLAB"));
  plot.texts.push_back(text("confidence", "_CONFIDENCE"));
  return plot;
}

// The common graph-level texts and flags.
std::vector<Input> head(std::vector<Input> more = {}) {
  // A role may be listed more than once with different dynamics, as "subtitle" is here. The
  // caller's own texts go after the common ones: with two more subtitles, _VARNAME1 and _VARNAME2,
  // the list runs _TITLE, _VARNAME, _VARNAMES, _VARNAME1, _VARNAME2.
  std::vector<Input> texts = {text("title", "_TITLE"), text("subtitle", "_VARNAME"), text("subtitle", "_VARNAMES")};
  texts.insert(texts.end(), more.begin(), more.end());
  return texts;
}

// One layer holds up to four interval rows, told apart by a number at the end of both the role and
// the dynamic. A fifth row would need a higher loop limit here as well as a renderer that looks
// for its roles.
Layer interval_rows() {
  Layer layer{LayerKind::interval_bars, {}, ""};
  for (int k = 1; k <= 4; ++k) {
    const std::string d = std::to_string(k);
    auto add = [&](const char* role, Read read, const char* stem, bool required) {
      // For k = 2 the stem "_LCL" becomes the role "lower_2" reading the dynamic "_LCL2". Columns
      // are taken from object 0; flags belong to no object and get -1.
      layer.inputs.push_back({std::string(role) + "_" + d, read, stem + d, read == Read::column ? 0 : -1, required});
    };
    add("position", Read::column, "_YVAL", false);
    add("label", Read::column, "_LABEL", false);
    // Only the first row must have a mean and limits. Rows 2 to 4 are wholly optional, so a graph
    // with a single interval satisfies the same template.
    add("mean", Read::column, "_MEAN", k == 1);
    add("lower", Read::column, "_LCL", k == 1);
    add("upper", Read::column, "_UCL", k == 1);
    add("null", Read::column, "_H0", false);
    add("two_sided", Read::flag, "_IS2SIDED", false);
    add("lower_open", Read::flag, "_ISLOWER", false);
    add("upper_open", Read::flag, "_ISUPPER", false);
    add("equivalence", Read::flag, "_ISEQB", false);
  }
  // What the rows are (the main row's label) and whether they are TOST's.
  for (auto [role, name] : {std::pair{"tost", "_TOST"}, {"ratio", "_RATIO"}, {"lognormal", "_LOGNORMAL"},
                            {"paired", "_PAIRED"}, {"crossover", "_CROSSOVER_TRT_IP"}})
    layer.inputs.push_back(flag(role, name));
  return layer;
}

// The id column is optional, so the points can be drawn without observation labels to go with
// them.
Plot qq_plot(const char* values, int data, const char* id, std::vector<Input> texts) {
  Plot plot;
  plot.layers = {{LayerKind::qq_points,
                  {column("values", values, data), flag("lognormal", "_LOGNORMAL"), column("id", id, data, false)},
                  ""}};
  plot.texts = std::move(texts);
  plot.x_label = "Normal Quantile";
  // The sample values run up the y axis here and the normal quantiles along x, the reverse of the
  // histograms and boxes, hence the flag is cleared.
  plot.value_axis_x = false;
  return plot;
}

// Agreement of two responses: the subjects, the means and the line y = x;
// grouped by sequence where the object has sequences.
Plot agreement(const char* x, const char* y, const char* x_mean, const char* y_mean, const char* id, bool sequences,
               std::vector<Input> texts) {
  std::vector<Input> points = {column("x", x, 0), column("y", y, 0), column("id", id, 0, false),
                               flag("lognormal", "_LOGNORMAL")};
  std::vector<Input> means = {column("x", x_mean, 0), column("y", y_mean, 0), flag("lognormal", "_LOGNORMAL")};
  if (sequences) {
    // Points and means are grouped by the same Sequence column, which is what ties a mean to its
    // own subjects; only the label columns differ. These names are fixed columns of object 0, not
    // dynamics, so the object must have them under exactly these names.
    points.push_back(fixed("group", "Sequence", 0));
    points.push_back(fixed("group_label", "SeqName", 0));
    means.push_back(fixed("group", "Sequence", 0));
    means.push_back(fixed("group_label", "MeanSeqName", 0));
  }
  // Sequences are named in the legend with the number the tables give
  // them (the means' entries beside them name the sequence as they do).
  const std::string style = sequences ? "sequences" : "";
  Plot plot;
  // The diagonal has no caption, so it adds no name for the legend, which stands after the layers
  // it names.
  plot.layers = {{LayerKind::diagonal, {}, ""},
                 {LayerKind::scatter, points, "Observations", style},
                 {LayerKind::scatter, means, "Mean"},
                 {LayerKind::legend, {}, ""}};
  plot.texts = std::move(texts);
  plot.value_axis_x = false;
  return plot;
}

// Profiles of the subjects over the positions of a category column, with
// the mean profile; crossover profiles are grouped by sequence.
Plot profiles(const char* x, bool sequences, std::vector<Input> texts) {
  // The x column is named by the template itself, so callers pass a real column name such as
  // "Position" or "Period", not a dynamic. "by" joins the rows of one subject into one line.
  std::vector<Input> lines = {fixed("x", x, 0), column("y", "_Y", 0), column("by", "_OBSVAR", 0),
                              flag("lognormal", "_LOGNORMAL")};
  std::vector<Input> means = {fixed("x", x, 0), column("y", "_YMEAN", 0), flag("lognormal", "_LOGNORMAL")};
  if (sequences) {
    lines.push_back(fixed("group", "Sequence", 0));
    lines.push_back(fixed("group_label", "SeqName", 0));
    lines.push_back(column("tip", "_TIPVAR", 0, false));
    // With sequences the means need a "by" of their own, so that each sequence gets its own mean
    // line. Without it, the means of both sequences would be joined into one; the paired form has
    // a single mean profile and omits it.
    means.push_back(fixed("by", "Sequence", 0));
    means.push_back(fixed("group", "Sequence", 0));
    means.push_back(fixed("group_label", "MeanSeqName", 0));
  } else {
    // The column for the tips comes from a different dynamic in the paired form. It is optional in
    // both forms.
    lines.push_back(column("tip", "_VARNAMEVAR", 0, false));
  }
  const std::string style = sequences ? "sequences" : "";
  Plot plot;
  plot.layers = {{LayerKind::series, lines, "Subjects", style},
                 {LayerKind::series, means, "Mean"},
                 {LayerKind::legend, {}, ""}};
  plot.texts = std::move(texts);
  plot.y_label = "Response";
  plot.value_axis_x = false;
  return plot;
}

}  // namespace

// Each row gives its name, rows, columns, plots and graph texts in that order. The plots are
// listed row by row and their number equals rows times columns, which must still hold after a plot
// is added or removed.
std::vector<Template> procedure_templates() {
  const std::string p = "Quor.Borva.Graphics.";
  std::vector<Template> t;

  // One-sample and paired (objects: the observations, then the statistics row).
  {
    // The histogram gets no texts of its own: it stands above the box in one column, and the box
    // plot carries the x labels for both.
    Plot top = distribution_plot("_Y", 0, {});
    Plot bottom = box_with_band(true);
    t.push_back({p + "Summary1", 2, 1, {top, bottom},
                 head({flag("paired", "_PAIRED"), flag("ratio", "_RATIO")})});
  }
  t.push_back({p + "HistDens1", 1, 1,
               {distribution_plot("_Y", 0, {text("x_label", "_XLAB"), text("x_short_label", "_SHORTXLAB")})},
               head({flag("paired", "_PAIRED"), flag("ratio", "_RATIO")})});
  t.push_back({p + "Box1", 1, 1, {box_with_band(true)}, head({flag("paired", "_PAIRED"), flag("ratio", "_RATIO")})});
  {
    Plot plot;
    plot.layers = {interval_rows(), {LayerKind::legend, {}, ""}};
    // The rows of a two-sample interval per group are the CLASS levels.
    plot.texts = {text("x_label", "_XLAB"), text("x_short_label", "_SHORTXLAB"), text("confidence", "_CONFIDENCE"),
                  text("y_label", "_CLASSNAME")};
    // These flags are also inputs of the interval layer. Listing them again at graph level costs
    // nothing, since template_reads folds repeats into one entry.
    t.push_back({p + "Interval", 1, 1, {plot},
                 head({flag("tost", "_TOST"), flag("ratio", "_RATIO"), flag("lognormal", "_LOGNORMAL")})});
  }
  t.push_back({p + "QQ1", 1, 1,
               {qq_plot("_Y", 0, "_OBSVAR", {text("y_label", "_YLAB"), text("y_short_label", "_SHORTYLAB")})},
               head({flag("paired", "_PAIRED"), flag("ratio", "_RATIO")})});
  // _VARNAME1 and _VARNAME2 serve twice, as the tick labels of the two positions and as subtitles.
  t.push_back({p + "ProfilesP", 1, 1,
               {profiles("Position", false, {text("x_tick_1", "_VARNAME1"), text("x_tick_2", "_VARNAME2")})},
               head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2")})});
  t.push_back({p + "AgreementP", 1, 1,
               {agreement("_Y1", "_Y2", "_Y1MEAN", "_Y2MEAN", "_OBSVAR", false,
                          {text("x_label", "_LAB1"), text("x_short_label", "_SHORTLAB1"), text("y_label", "_LAB2"),
                           text("y_short_label", "_SHORTLAB2")})},
               head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2")})});

  // Two-sample (objects: class 1, class 2, stacked; the box and the
  // interval attach one object each).
  {
    Plot first = distribution_plot("_Y1", 0, {text("title", "_CLASS1")});
    Plot second = distribution_plot("_Y2", 1, {text("title", "_CLASS2")});
    Plot box;
    // The box reads the stacked object 2 and splits it by its Class column, while the histograms
    // above take one class each from objects 0 and 1.
    box.layers = {{LayerKind::box,
                   {column("values", "_Y", 2), fixed("group", "Class", 2), column("id", "_OBSVAR", 2, false),
                    flag("lognormal", "_LOGNORMAL")},
                   ""}};
    box.texts = {text("x_label", "_XLAB"), text("x_short_label", "_SHORTXLAB"), text("y_label", "_CLASSNAME")};
    t.push_back({p + "Summary2", 3, 1, {first, second, box}, head()});
  }
  {
    Plot first = distribution_plot("_Y1", 0, {text("title", "_CLASS1"), text("title_of", "_CLASSNAME")});
    // Only the lower plot is given the x label, as the two stand one above the other.
    Plot second = distribution_plot("_Y2", 1,
                                    {text("title", "_CLASS2"), text("title_of", "_CLASSNAME"),
                                     text("x_label", "_XLAB"), text("x_short_label", "_SHORTXLAB")});
    t.push_back({p + "HistDens2", 2, 1, {first, second}, head()});
  }
  {
    Plot box;
    // The same box as in Summary2, but on object 0, because this graph attaches the stacked object
    // alone.
    box.layers = {{LayerKind::box,
                   {column("values", "_Y", 0), fixed("group", "Class", 0), column("id", "_OBSVAR", 0, false),
                    flag("lognormal", "_LOGNORMAL")},
                   ""}};
    box.texts = {text("x_label", "_XLAB"), text("x_short_label", "_SHORTXLAB"), text("y_label", "_CLASSNAME")};
    t.push_back({p + "Box2", 1, 1, {box}, head()});
  }
  t.push_back({p + "QQ2", 1, 2,
               {qq_plot("_Y1", 0, "_OBSVAR1", {text("title", "_CLASS1"), text("y_label", "_YLAB"),
                                                text("y_short_label", "_SHORTYLAB")}),
                qq_plot("_Y2", 1, "_OBSVAR2", {text("title", "_CLASS2"), text("y_label", "_YLAB"),
                                                text("y_short_label", "_SHORTYLAB")})},
               head({text("title_of", "_CLASSNAME")})});

  // Crossover (objects: sequence 1 then sequence 2 for the histograms and
  // quantile plots; the stacked or semistacked object otherwise).
  {
    // Each cell is one sequence's responses in one period (under one
    // treatment): its title says which, its x axis the response.
    auto cell = [](const char* values, int data, const char* treatment, const char* response, const char* label) {
      // Two inputs share the "title" role, the treatment first and then the response, and both
      // follow the fixed sequence title set below.
      Plot plot = distribution_plot(values, data,
                                    {text("title", treatment), text("title", response), text("x_label", label),
                                     text("x_short_label", response)});
      // The sequence is derived from the object index, so object 0 must hold sequence 1 and object
      // 1 sequence 2.
      plot.title = data == 0 ? "Sequence 1" : "Sequence 2";
      return plot;
    };
    // Columns are the treatments and rows the responses of period 1 and period 2. Sequence 1 takes
    // A first and B second, so its cells are _YA1 and _YB2, both on object 0; sequence 2 has _YB1
    // and _YA2 on object 1. The indexes therefore run 0, 1, 1, 0.
    t.push_back({p + "HistDensC", 2, 2,
                 {cell("_YA1", 0, "_TRTA", "_SHORTLAB1", "_LAB1"), cell("_YB1", 1, "_TRTB", "_SHORTLAB1", "_LAB1"),
                  cell("_YA2", 1, "_TRTA", "_SHORTLAB2", "_LAB2"), cell("_YB2", 0, "_TRTB", "_SHORTLAB2", "_LAB2")},
                 head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2"), text("label", "_LAB1"),
                       text("label", "_LAB2")})});
  }
  {
    Plot box;
    // All cells of the design come from one object: Cell separates the boxes and TrtAndPrd gives
    // the text for each.
    box.layers = {{LayerKind::box,
                   {column("values", "_Y", 0), fixed("group", "Cell", 0), fixed("group_label", "TrtAndPrd", 0),
                    column("id", "_OBSVAR", 0, false), flag("lognormal", "_LOGNORMAL")},
                   ""}};
    box.texts = {text("y_label", "_TRTPRDLABEL")};
    box.x_label = "Response";
    t.push_back({p + "BoxC", 1, 1, {box}, head()});
  }
  {
    auto cell = [](const char* values, int data, const char* id, const char* treatment, const char* label) {
      Plot plot = qq_plot(values, data, id, {text("title", treatment), text("y_label", label)});
      plot.title = data == 0 ? "Sequence 1" : "Sequence 2";
      return plot;
    };
    // The same 0, 1, 1, 0 layout as HistDensC. Here the id dynamic must follow the object index
    // too: object 0 goes with _OBSVARSEQ1 and object 1 with _OBSVARSEQ2, or points would be
    // labelled from the wrong sequence.
    t.push_back({p + "QQC", 2, 2,
                 {cell("_YA1", 0, "_OBSVARSEQ1", "_TRTA", "_YLAB1"), cell("_YB1", 1, "_OBSVARSEQ2", "_TRTB", "_YLAB1"),
                  cell("_YA2", 1, "_OBSVARSEQ2", "_TRTA", "_YLAB2"), cell("_YB2", 0, "_OBSVARSEQ1", "_TRTB", "_YLAB2")},
                 head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2"), text("short", "_SHORTYLAB1"),
                       text("short", "_SHORTYLAB2")})});
  }
  {
    // The positions come from the column TrtNum, and the tick labels from the Treatment column of
    // the same object. The profiles over periods below take their tick labels from dynamics
    // instead, in a short and a long form.
    Plot plot = profiles("TrtNum", true, {fixed("x_tick_labels", "Treatment", 0)});
    plot.x_label = "Treatment";
    t.push_back({p + "ProfilesOverTreatmentC", 1, 1, {plot},
                 head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2")})});
  }
  {
    Plot plot = profiles("Period", true,
                         {text("x_tick_1", "_SHORTYLAB1"), text("x_tick_2", "_SHORTYLAB2"),
                          text("x_long_tick_1", "_YLAB1"), text("x_long_tick_2", "_YLAB2")});
    plot.x_label = "Period";
    t.push_back({p + "ProfilesOverPeriodC", 1, 1, {plot},
                 head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2")})});
  }
  // Each subject is placed by its response under treatment A along x and under treatment B along
  // y, so the axis labels are simply the treatment names.
  t.push_back({p + "AgreementOfTreatments", 1, 1,
               {agreement("_YA", "_YB", "_YAMEAN", "_YBMEAN", "_OBSVAR", true,
                          {text("x_label", "_TRTA"), text("y_label", "_TRTB")})},
               head()});
  t.push_back({p + "AgreementOfPeriods", 1, 1,
               {agreement("_Y1", "_Y2", "_Y1MEAN", "_Y2MEAN", "_OBSVAR", true,
                          {text("x_label", "_LAB1"), text("x_short_label", "_SHORTLAB1"), text("y_label", "_LAB2"),
                           text("y_short_label", "_SHORTLAB2")})},
               head({text("subtitle", "_VARNAME1"), text("subtitle", "_VARNAME2")})});
  return t;
}

namespace {

std::vector<Template> build_table() {
  std::vector<Template> table;
  // The set functions must share one signature for this list to compile. Their order matters if a
  // full name occurs twice, since find_template returns the first match and the earlier set would
  // win.
  for (auto set : {procedure_templates, fit_templates, effect_templates}) {
    std::vector<Template> rows = set();
    // The rows are moved, not copied, because each holds nested vectors and strings and the local
    // list is dropped straight afterwards.
    table.insert(table.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return table;
}

}  // namespace

const std::vector<Template>& templates() {
  // Built on the first call and kept until the program ends, so references and pointers into it
  // stay valid. Catalogue texts, such as the label of the equivalence bounds, are fetched during
  // that build and stay as they were then.
  static const std::vector<Template> table = build_table();
  return table;
}

// A linear search with an exact, case-sensitive comparison of the full name:
// "Quor.Borva.Graphics.Box1" finds its row, a bare "Box1" does not match it. The caller must not
// free the result.
const Template* find_template(std::string_view name) {
  for (const Template& t : templates())
    if (t.name == name) return &t;
  return nullptr;
}

// An unknown name gives an empty list, not an error; a caller that must tell it from a template
// without inputs should ask find_template.
std::vector<TemplateRead> template_reads(std::string_view name) {
  const Template* t = find_template(name);
  return t ? template_reads(*t) : std::vector<TemplateRead>{};
}

std::vector<TemplateRead> template_reads(const Template& t) {
  std::vector<TemplateRead> reads;
  auto add = [&](const Input& input) {
    TemplateRead read{input.name, input.read, input.data, input.required};
    // Name and object together make an entry, so "_Y" of object 0 and "_Y" of object 2 stay apart.
    // In Summary1 five layers read "_Y" of object 0 and yield one entry. The way of reading is not
    // compared: the first one met is kept.
    auto same = [&](const TemplateRead& r) { return r.name == read.name && r.data == read.data; };
    auto found = std::find_if(reads.begin(), reads.end(), same);
    if (found == reads.end()) {
      reads.push_back(read);
    } else {
      // An input needed anywhere in the grid is needed by the template, whichever of its uses
      // comes first.
      found->required = found->required || read.required;
    }
  };
  // The order of these loops is the order of the result: graph texts, layout numbers, then for
  // each plot its conditions, layers and texts.
  for (const Input& input : t.texts) add(input);
  for (const Input& input : t.layout) add(input);
  for (const Plot& plot : t.plots) {
    for (const Input& input : plot.shown_when) add(input);
    for (const Layer& layer : plot.layers)
      for (const Input& input : layer.inputs) add(input);
    for (const Input& input : plot.texts) add(input);
  }
  return reads;
}

}  // namespace platform::render
