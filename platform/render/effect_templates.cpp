// Template rows of the effect plots and odds-ratio plots of fitted models.
#include "render/template_sets.h"

namespace zav::render {

std::vector<Template> effect_templates() { return {}; }

}  // namespace zav::render
