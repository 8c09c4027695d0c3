// A recorded fit graph drawn as the renderer models it (its plots, marks,
// legend and texts), with the data objects it attaches found among the
// fixture's own, for the tests of what the fit templates draw.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "render/cairo_renderer.h"
#include "render/fit_fixtures.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace platform::render {

inline DrawnGraph drawn_fit(const zav_test::FitFixture& f) {
  std::vector<output::OutputEntry> outputs;
  for (const auto& o : f.objects) outputs.emplace_back(o);
  std::vector<const output::DataObjectRecord*> found = attached_objects(f.graph, outputs);
  for (auto& p : found)
    for (const auto& o : f.objects)
      if (p && p->reference == o.reference) p = &o;
  const Template* t = find_template(f.graph.template_name);
  EXPECT_NE(t, nullptr) << f.graph.template_name;
  if (!t) return {};
  return drawn_graph(*t, GraphInputs(f.graph, found));
}

}  // namespace platform::render
