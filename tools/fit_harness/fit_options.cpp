// The graph options of the fit step (fit_options.h).
#include "fit_options.h"

#include <cstdlib>

namespace fit_harness {

namespace {

// The value after "name=" as a number; false when it is not one.
bool number_after(const std::string& word, size_t at, double* value) {
  const std::string text = word.substr(at);
  // strtod leaves end at the first character it could not use, so "3x" fails the test below. Empty
  // text also leaves end at the terminator, hence the separate test for it.
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

}  // namespace

std::string fit_options_help() {
  return "graph options: fitstyle=N (0-6), classbox, boxcode=N, combine, clm, cli, unpack, labeloutliers, "
         "nopanels, standardize, alpha=A";
}

// Stops at the first bad word, with the options before it already set in *o, so the caller must
// drop *o on an error. When a valued option is repeated, the last one wins.
std::string parse_fit_options(const std::vector<std::string>& words, FitOptions* o) {
  for (const std::string& w : words) {
    double v = 0;
    if (w.rfind("fitstyle=", 0) == 0) {
      // The offset 9 is the length of "fitstyle=". Comparing with the truncated value refuses
      // fractions: 2.5 becomes 2 and differs, while "2.0" is accepted.
      if (!number_after(w, 9, &v) || v < 0 || v > 6 || v != static_cast<int>(v)) return "fitstyle takes 0 to 6: " + w;
      o->fit_style = static_cast<int>(v);
    } else if (w.rfind("boxcode=", 0) == 0) {
      if (!number_after(w, 8, &v) || v != static_cast<int>(v)) return "boxcode takes an integer: " + w;
      o->box_code = static_cast<int>(v);
    } else if (w.rfind("alpha=", 0) == 0) {
      // Both bounds are excluded, and the negated form also refuses a NaN, for which each
      // comparison is false.
      if (!number_after(w, 6, &v) || !(v > 0 && v < 1)) return "alpha lies between 0 and 1: " + w;
      o->alpha = v;
      // Tells a given alpha=0.05 from the default of the same value; only a given one is set on
      // the request.
      o->alpha_given = true;
    } else if (w == "classbox") {
      o->class_box = true;
    } else if (w == "combine") {
      o->combine = true;
    } else if (w == "clm") {
      o->clm = true;
    } else if (w == "cli") {
      o->cli = true;
    } else if (w == "unpack") {
      o->unpack = true;
    } else if (w == "labeloutliers") {
      o->label_outliers = true;
    } else if (w == "standardize") {
      // Not passed on by apply_fit_options: fit_step reads it before the fit to choose the model's
      // flags.
      o->standardize = true;
    } else if (w == "nopanels") {
      o->no_panels = true;
    } else {
      return "unknown graph option " + w + " (" + fit_options_help() + ")";
    }
  }
  return {};
}

void apply_fit_options(GraphRequest* r, const FitOptions& o) {
  const GraphMethodTable* m = r->methods;
  // Style 0 is a real choice, so -1 marks a style not given.
  if (o.fit_style >= 0) m->set_fit_style(r, o.fit_style);
  if (o.class_box) m->set_class_box_plot(r);
  // Here 0 means not given, so boxcode=0 has the same effect as leaving the option out.
  if (o.box_code != 0) m->set_box_plot_code(r, o.box_code);
  if (o.combine) m->set_combine_classes(r);
  // Mean and prediction limits are separate requests, so clm and cli can be given together.
  if (o.clm) m->request_limits(r, LIMITS_MEAN);
  if (o.cli) m->request_limits(r, LIMITS_PREDICTION);
  if (o.unpack) m->set_unpack_all(r);
  if (o.label_outliers) m->set_label_outliers(r);
  if (o.no_panels) {
    m->suppress_diagnostics_panel(r);
    m->suppress_residual_panel(r);
  }
  if (o.alpha_given) m->set_graph_alpha(r, o.alpha);
}

}  // namespace fit_harness
