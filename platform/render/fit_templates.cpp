// Template rows of the fit plots, diagnostics and residual panels of fitted models.
#include "render/template_sets.h"

namespace zav::render {

std::vector<Template> fit_templates() { return {}; }

}  // namespace zav::render
