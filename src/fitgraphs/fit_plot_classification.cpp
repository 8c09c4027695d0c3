// classify_fit_plot: which fit plot a fitted model gets, from the
// continuous and class variables its effects use, their level counts and the
// request's options; the decision, the variables' roles and the names,
// labels and text buffers of the plotted and grouping class variables are
// recorded once in the request's FitPlotInfo.
#include "fitgraphs/fit_plot_classification.h"

#include <cstring>

#include "fitgraphs/fit_model.h"
#include "fitgraphs/level_text.h"
#include "graphrequest/fit_plot_info.h"
#include "host/fixed_text.h"
#include "host/host_services.h"

namespace zav {

namespace {

// Classification goes from the model's effects to one finished record. classify_fit_plot marks
// each variable an effect uses in a pool array of roles, counts the marks, and lets decide_type
// turn the two counts into a plot type or a negative error code. The array holds the continuous
// variables first and the class variables after them, and the helpers rely on that layout. Since
// decide_type may rewrite class roles, role_texts has to run after it. The request's fit_plot is
// assigned last, so an error return leaves the earlier record in place.
inline constexpr int32_t CONTOUR_GRID_INTERVALS = 49;
inline constexpr int32_t LINE_GRID_INTERVALS = 199;

// Indexed directly by plot type, so the rows must stay in the order of the FIT_PLOT_* values; the
// assertion below checks their number, not their order.
const FitPlotStyle kStyles[] = {
    {"FitPlot", "Graphics.Fit"},              // FIT_PLOT_FIT
    {"ContourFit", "Graphics.ContourFit"},    // FIT_PLOT_CONTOUR
    {"FitPlot", "Graphics.ConditionalFit"},   // FIT_PLOT_CONDITIONAL
    {"ANCOVAPlot", "Graphics.ANCOVAPlot"},    // FIT_PLOT_ANCOVA
    {"BoxPlot", "Graphics.FitBoxPlot"},       // FIT_PLOT_BOX
    {"FitPlot", "Graphics.IntPlot"},          // FIT_PLOT_ONEWAY
    {"IntPlot", "Graphics.IntPlot"},          // FIT_PLOT_TWOWAY
};
static_assert(sizeof kStyles / sizeof kStyles[0] == FIT_PLOT_TWOWAY + 1);

// The product of the level counts of the class variables with the role,
// computed in 64 bits and held at a bound past every int32 limit, so that
// many large classes cannot wrap round to a small count.
int64_t level_combinations(const zav::ModelSpec* spec, const int32_t* roles, int32_t role) {
  constexpr int64_t kBound = int64_t{1} << 40;
  int64_t product = 1;
  for (int32_t j = 0; j < spec->class_count; ++j) {
    if (roles[spec->cont_count + j] != role) continue;
    const int32_t count = spec->class_vars[j].level_count;
    // A class without levels makes the whole product 0, whatever the others hold; levels 3 and 4
    // give 12.
    product *= count > 0 ? count : 0;
    if (product > kBound) product = kBound;
  }
  return product;
}

// The type for a class-only model once its class axis is admitted.
int32_t box_or_oneway(const GraphRequest* request, const zav::ModelState* model) {
  // Weights matter only when a box plot is asked for; the one-way type is returned with or without
  // them.
  if (!request->class_box_plot) return FIT_PLOT_ONEWAY;
  return model->weights ? FIT_PLOT_ERR_WEIGHTED : FIT_PLOT_BOX;
}

// Decides the type from the roles of step 1 (c continuous and k class
// variables with role 1); may turn class roles into grouping roles.
int32_t decide_type(const GraphRequest* request, const zav::ModelState* model, int32_t* roles, int32_t c, int32_t k) {
  const zav::ModelSpec* spec = model->spec;
  int32_t* class_roles = roles + spec->cont_count;
  if (c == 1 && k == 0) return FIT_PLOT_FIT;
  // The class roles change before the level check because the product is taken over the grouping
  // role. With 3 and 4 levels the product is 12, which passes a limit of 12 and fails one of 11.
  // No class variable stays plotted, so the class texts of an ANCOVA record come out empty.
  if (c == 1 && (k == 1 || k == 2)) {
    for (int32_t j = 0; j < spec->class_count; ++j)
      if (class_roles[j] == FIT_ROLE_PLOTTED) class_roles[j] = FIT_ROLE_GROUPING;
    if (level_combinations(spec, roles, FIT_ROLE_GROUPING) > request->max_group_levels) return FIT_PLOT_ERR_GROUP_LEVELS;
    return FIT_PLOT_ANCOVA;
  }
  if (c == 2 && k == 0) {
    for (int32_t i = 0; i < spec->cont_count; ++i)
      if (roles[i] == FIT_ROLE_PLOTTED && spec->cont_vars[i].scale == 0) return FIT_PLOT_ERR_CONSTANT;
    return request->fit_style != 0 ? FIT_PLOT_CONTOUR : FIT_PLOT_CONDITIONAL;
  }
  // Combined classes share one axis, so both stay plotted and their product is limited: 10 and 5
  // levels need room for 50. Without combine_classes two classes go on to the two-way branch,
  // where each count meets its own limit.
  if (c == 0 && (k == 1 || (k == 2 && request->combine_classes))) {
    if (level_combinations(spec, roles, FIT_ROLE_PLOTTED) > request->max_class_levels) return FIT_PLOT_ERR_CLASS_LEVELS;
    return box_or_oneway(request, model);
  }
  if (c == 0 && k == 2) {
    bool first = true;
    for (int32_t j = 0; j < spec->class_count; ++j) {
      if (class_roles[j] != FIT_ROLE_PLOTTED) continue;
      const int32_t levels = spec->class_vars[j].level_count;
      // The first used class in the order of class_vars, not of the effects, keeps the axis; the
      // second becomes the grouping variable.
      if (first) {
        if (levels > request->max_class_levels) return FIT_PLOT_ERR_CLASS_LEVELS;
        first = false;
      } else {
        class_roles[j] = FIT_ROLE_GROUPING;
        if (levels > request->max_group_levels) return FIT_PLOT_ERR_GROUP_LEVELS;
      }
    }
    return FIT_PLOT_TWOWAY;
  }
  // Reached with no used variable, three or more continuous ones, two continuous ones plus a
  // class, or more than two classes.
  return FIT_PLOT_ERR_UNSUPPORTED;
}

TextHandle name_text(const zav::VariableInfo* v) { return host_text_format("%*s", -1, int32_t{v->name_length}, v->name); }

// The lengths, name chains and label chains of the class variables of one
// role (step 8 of the classification).
struct RoleTexts {
  int32_t length = 0;
  TextHandle names = 0;
  TextHandle labels = 0;
};

RoleTexts role_texts(const zav::ModelSpec* spec, const int32_t* roles, int32_t role) {
  RoleTexts out;
  for (int32_t j = 0; j < spec->class_count; ++j) {
    if (roles[spec->cont_count + j] != role) continue;
    const zav::ClassVarSpec& cls = spec->class_vars[j];
    int32_t width = 0;
    for (int32_t level = 0; level < cls.level_count; ++level) {
      const int32_t w = zav::get_trimmed_length(cls.level_texts[level], cls.format_width);
      if (w > width) width = w;
    }
    // Each class adds its widest trimmed level text, plus one separator position once the length
    // is above 0: widths 5 and 3 give 5 + 1 + 3 = 9.
    out.length = (out.length > 0 ? out.length + 1 : 0) + width;
    const zav::VariableInfo* v = cls.variable;
    const TextHandle name = name_text(v);
    out.names = out.names ? host_text_format("%k * %k", -1, out.names, name) : name;
    if (v->label_length > 0) {
      out.labels = out.labels ? host_text_format("%k * %*s", -1, out.labels, int32_t{v->label_length}, v->label)
                              : host_text_format("%*s", -1, int32_t{v->label_length}, v->label);
    } else {
      // A variable without a label is represented by its name; at the head of the chain this is
      // the same handle that name_text returned, not a second text.
      out.labels = out.labels ? host_text_format("%k * %k", -1, out.labels, name) : name;
    }
  }
  return out;
}

}  // namespace

FitPlotStyle fit_plot_style(int32_t plot_type) {
  if (plot_type < FIT_PLOT_FIT || plot_type > FIT_PLOT_TWOWAY) return {nullptr, nullptr};
  return kStyles[plot_type];
}

int32_t classify_fit_plot(GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  if (!model || !model->spec) return FIT_PLOT_ERR_UNSUPPORTED;
  const zav::ModelSpec* spec = model->spec;
  const int32_t variables = spec->cont_count + spec->class_count;
  // Only the entries of used variables are written below, so the counts depend on the other
  // entries not already holding FIT_ROLE_PLOTTED.
  auto* roles = variables > 0
                    ? static_cast<int32_t*>(graph_pool_allocate(request, static_cast<uint64_t>(variables) * sizeof(int32_t)))
                    : nullptr;
  if (variables > 0 && !roles) return FIT_PLOT_ERR_UNSUPPORTED;
  // Marking rather than counting here makes a variable count once however many effects use it: x
  // and x*x give c = 1.
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    for (int32_t m = 0; m < effect.cont_member_count; ++m) roles[effect.cont_members[m]] = FIT_ROLE_PLOTTED;
  }
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    for (int32_t m = 0; m < effect.class_member_count; ++m)
      roles[spec->cont_count + effect.class_members[m]] = FIT_ROLE_PLOTTED;
  }
  int32_t c = 0, k = 0;
  for (int32_t i = 0; i < spec->cont_count; ++i) c += roles[i] == FIT_ROLE_PLOTTED;
  for (int32_t j = 0; j < spec->class_count; ++j) k += roles[spec->cont_count + j] == FIT_ROLE_PLOTTED;

  const int32_t type = variables > 0 ? decide_type(request, model, roles, c, k) : FIT_PLOT_ERR_UNSUPPORTED;
  auto* info = type >= 0 ? static_cast<FitPlotInfo*>(graph_pool_allocate(request, sizeof(FitPlotInfo))) : nullptr;
  auto* counters = info && spec->class_count > 0 ? static_cast<int32_t*>(graph_pool_allocate(
                                                       request, static_cast<uint64_t>(spec->class_count) * sizeof(int32_t)))
                                                 : nullptr;
  // An error from decide_type is passed on as it is, while a failed allocation is reported as
  // FIT_PLOT_ERR_UNSUPPORTED.
  if (type < 0 || !info || (spec->class_count > 0 && !counters)) {
    graph_pool_release(request, counters);
    graph_pool_release(request, info);
    graph_pool_release(request, roles);
    return type < 0 ? type : FIT_PLOT_ERR_UNSUPPORTED;
  }

  info->plot_type = type;
  info->effect_cont_count = c;
  info->effect_class_count = k;
  // The record keeps the roles and counters from here on, so the success path does not release
  // them.
  info->roles = roles;
  info->level_counters = counters;
  info->overall_f = FIT_PLOT_NOT_COMPUTED;
  info->overall_p = FIT_PLOT_NOT_COMPUTED;
  if ((c == 1 || c == 2) && type != FIT_PLOT_CONTOUR) {
    bool products = false;
    // Any effect with two or more continuous members, a square included, clears linear_fit.
    for (int32_t e = 0; e < spec->effect_count; ++e) products |= spec->effects[e].cont_member_count > 1;
    info->linear_fit = products ? 0 : 1;
  }
  // Zero means that no grid size was set; a size already on the request is kept.
  if (request->grid_intervals == 0)
    request->methods->set_grid_intervals(request,
                                         type == FIT_PLOT_CONTOUR ? CONTOUR_GRID_INTERVALS : LINE_GRID_INTERVALS);

  const RoleTexts plotted = role_texts(spec, roles, FIT_ROLE_PLOTTED);
  const RoleTexts grouping = role_texts(spec, roles, FIT_ROLE_GROUPING);
  info->class_text_length = plotted.length;
  info->class_name = plotted.names;
  info->class_label = plotted.labels;
  info->group_text_length = grouping.length;
  info->group_name = grouping.names;
  info->group_label = grouping.labels;
  // The buffer gets exactly the joined length, with no extra byte for a terminator.
  if (plotted.length > 0)
    info->class_text = static_cast<char*>(graph_pool_allocate(request, static_cast<uint64_t>(plotted.length)));
  if (grouping.length > 0)
    info->group_text = static_cast<char*>(graph_pool_allocate(request, static_cast<uint64_t>(grouping.length)));
  request->fit_plot = info;
  return type;
}

}  // namespace zav
