// The fit harness (see fit_harness.h).
#include "modelling/fit_harness.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>

#include "data/session.h"
#include "host/fixed_text.h"
#include "host/object_messages.h"
#include "kernel/modelling_host.h"
#include "host/module_entry.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/levels/zlev.h"
#include "modelling/levels/zlev_levelize.h"
#include "common/step_run.h"

namespace zav_test {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Everything the ModelSpec points to, owned by the harness for one run.
struct Model {
  std::vector<zav::ClassVarSpec> classes;
  std::vector<zav::ContVarSpec> conts;
  std::vector<zav::ContVarSpec> responses;
  std::vector<zav::ContVarSpec> weights;
  zav::ContVarSpec frequency{};
  std::vector<zav::EffectSpec> effects;
  std::vector<std::vector<std::int32_t>> members;  // crossed, nested, class, cont, radix per effect
  std::vector<std::string> names;
  std::vector<zav::EffectValue> values;
  std::vector<std::string> reference_texts;
  zav::ModelSpec spec{};
  zav::ModelState state{};
  zav::ModelDataContext context{};
};

zav::VariableInfo* info_of(zav::DatasetHandle* ds, const std::string& name) {
  std::int32_t number = -1;
  if (host_find_variable(ds, name.c_str(), static_cast<std::int32_t>(name.size()), &number, 0) != 0) return nullptr;
  zav::VariableInfo* info = nullptr;
  host_get_variable_info(ds, number, &info);
  return info;
}

void build(Model& m, const FitRequest& r, zav::DatasetHandle* ds) {
  const std::string text = r.model;
  const auto eq = text.find('=');
  const std::vector<std::string> responses = words(text.substr(0, eq));
  std::vector<std::string> terms = words(text.substr(eq + 1));
  if (!(r.flags & zav::SPEC_NO_INTERCEPT)) terms.insert(terms.begin(), "Intercept");
  std::map<std::string, std::int32_t> class_index, cont_index;
  m.reference_texts.reserve(r.classes.size());
  for (const std::string& c : r.classes) {
    zav::ClassVarSpec cls{};
    cls.variable = info_of(ds, c);
    auto it = r.class_options.find(upper(c));
    const ClassOptions o = it == r.class_options.end() ? ClassOptions{} : it->second;
    cls.order = o.order;
    cls.param = o.param;
    cls.reference_level = o.reference;
    m.reference_texts.push_back(o.reference_text);
    cls.reference_text = m.reference_texts.back().c_str();
    cls.descending = o.descending;
    cls.format_width = o.format_width;
    cls.missing_is_level = o.missing_is_level;
    cls.name_prefix_length = -1;
    cls.label_prefix_length = -1;
    class_index[upper(c)] = static_cast<std::int32_t>(m.classes.size());
    m.classes.push_back(cls);
  }
  // Effects: a*b crossed, b(a) nested, other names continuous.
  m.members.reserve(terms.size() * 5);
  for (const std::string& t : terms) {
    std::vector<std::int32_t> crossed, nested, cont;
    std::string outer = t, inner;
    if (auto p = t.find('('); p != std::string::npos) {
      outer = t.substr(0, p);
      inner = t.substr(p + 1, t.size() - p - 2);
    }
    auto add = [&](const std::string& part, std::vector<std::int32_t>& to) {
      std::stringstream in(part);
      for (std::string v; std::getline(in, v, (part.find('*') != std::string::npos ? '*' : ' '));) {
        if (v.empty()) continue;
        const std::string u = upper(v);
        if (u == "INTERCEPT") continue;
        if (class_index.count(u)) {
          to.push_back(class_index[u]);
        } else {
          if (!cont_index.count(u)) {
            zav::ContVarSpec cv{};
            cv.variable = info_of(ds, v);
            cont_index[u] = static_cast<std::int32_t>(m.conts.size());
            m.conts.push_back(cv);
          }
          cont.push_back(cont_index[u]);
        }
      }
    };
    add(outer, crossed);
    add(inner, nested);
    std::vector<std::int32_t> all = crossed;
    all.insert(all.end(), nested.begin(), nested.end());
    m.members.push_back(crossed);
    m.members.push_back(nested);
    m.members.push_back(all);
    m.members.push_back(cont);
    m.members.push_back(std::vector<std::int32_t>(all.size(), 0));
    m.names.push_back(t);
  }
  for (std::size_t e = 0; e < terms.size(); ++e) {
    zav::EffectSpec effect{};
    auto& crossed = m.members[5 * e];
    auto& nested = m.members[5 * e + 1];
    auto& all = m.members[5 * e + 2];
    auto& cont = m.members[5 * e + 3];
    effect.name = m.names[e].c_str();
    effect.crossed_count = static_cast<std::int32_t>(crossed.size());
    effect.crossed = crossed.data();
    effect.nested_count = static_cast<std::int32_t>(nested.size());
    effect.nested = nested.data();
    effect.class_member_count = static_cast<std::int32_t>(all.size());
    effect.class_members = all.data();
    effect.cont_member_count = static_cast<std::int32_t>(cont.size());
    effect.cont_members = cont.data();
    effect.radix_weights = all.empty() ? nullptr : m.members[5 * e + 4].data();
    effect.model_spec = &m.spec;
    m.effects.push_back(effect);
  }
  for (const std::string& y : responses) {
    zav::ContVarSpec cv{};
    cv.variable = info_of(ds, y);
    m.responses.push_back(cv);
  }
  for (const std::string& w : r.weights) {
    zav::ContVarSpec cv{};
    cv.variable = info_of(ds, w);
    m.weights.push_back(cv);
  }
  if (!r.freq.empty()) m.frequency.variable = info_of(ds, r.freq);
  m.values.resize(m.effects.size());

  zav::ModelSpec& s = m.spec;
  s.flags = r.flags;
  s.flags2 = r.flags2;
  s.class_count = static_cast<std::int32_t>(m.classes.size());
  s.class_vars = m.classes.data();
  s.cont_count = static_cast<std::int32_t>(m.conts.size());
  s.cont_vars = m.conts.data();
  s.effect_count = static_cast<std::int32_t>(m.effects.size());
  s.effects = m.effects.data();
  s.effect_values = m.values.data();
  s.default_order = r.default_order;
  s.label_separator = ' ';
  s.name_mode = r.name_mode;
  m.context.dataset = ds;
  m.context.allocator = host_pool_create(0, 1024, 0);
  m.state.host_context = &m.context;
  m.state.spec = &s;
  m.state.response_count = static_cast<std::int32_t>(m.responses.size());
  m.state.responses = m.responses.data();
  m.state.weights = m.weights.empty() ? nullptr : m.weights.data();
  m.state.weight_count = static_cast<std::int32_t>(m.weights.size());
  m.state.frequency = r.freq.empty() ? nullptr : &m.frequency;
}

std::string trimmed(const char* text, std::int32_t width) {
  return std::string(text, static_cast<std::size_t>(zav::get_trimmed_length(text, width)));
}

void read_back(const Model& m, const FitRequest& r, FitResult& out) {
  for (std::size_t i = 0; i < m.classes.size(); ++i) {
    const zav::ClassVarSpec& cls = m.classes[i];
    ClassResult cr;
    for (std::int32_t k = 0; k < cls.level_count; ++k) {
      cr.levels.push_back(trimmed(cls.level_texts[k], cls.format_width));
      if (cls.variable->type == zav::VARIABLE_NUMERIC) cr.raw_numbers.push_back(cls.raw_values[k].value.number);
    }
    cr.reference = cls.reference_level;
    for (std::int32_t k = 0; cls.coding_matrix && k < cls.level_count; ++k)
      cr.coding.emplace_back(cls.coding_matrix + k * (cls.level_count - 1),
                             cls.coding_matrix + (k + 1) * (cls.level_count - 1));
    cr.value_order_differs = cls.value_order_differs;
    out.classes[upper(r.classes[i])] = cr;
  }
  for (const zav::ContVarSpec& cv : m.conts) {
    if (!cv.variable) continue;
    out.continuous[upper(std::string(cv.variable->name, static_cast<std::size_t>(cv.variable->name_length)))] =
        ContResult{cv.range_status, cv.centre, cv.scale};
  }
  for (std::size_t e = 0; e < m.effects.size(); ++e) {
    const zav::EffectSpec& effect = m.effects[e];
    std::vector<std::int32_t> w;
    if (effect.radix_weights) w.assign(effect.radix_weights, effect.radix_weights + effect.class_member_count);
    out.radix_weights.push_back(w);
  }
  out.spec_return_code = m.spec.return_code;
  out.flags2 = m.spec.flags2;
  out.column_count = m.spec.column_count;
  for (std::int32_t g = 0; m.spec.column_names && g < m.spec.column_count; ++g) {
    out.column_names.push_back(m.spec.column_names[g]);
    out.column_labels.push_back(m.spec.column_labels[g]);
  }
  for (const zav::EffectSpec& e : m.effects) {
    EffectResult er{e.name, e.first_column, e.column_count, e.combination_count, {}};
    for (std::int32_t c = 0; e.combinations && c < e.combination_count; ++c)
      er.combinations.emplace_back(e.combinations + c * e.class_member_count,
                                   e.combinations + (c + 1) * e.class_member_count);
    out.effects.push_back(er);
  }
}

}  // namespace

FitResult run_levelization(const FitRequest& request) {
  FitResult out;
  platform::data::library().add_text("FITDATA", request.csv, request.meta);
  // Owned here, outside the step: a floating-point trap ends the step by
  // abandoning the step's frames, and the model's own vectors and texts are
  // still given back when this frame ends.
  auto m = std::make_unique<Model>();
  out.step = step_test::run_as_step([&] {
    zav::DatasetHandle* ds = platform::data::open_for_step("FITDATA");
    if (!ds) return;
    build(*m, request, ds);
    if (request.prepare) request.prepare(&m->state);
    const auto start = std::chrono::steady_clock::now();
    out.status = request.complete ? zlev(&m->state) : zav::zlev_levelize_model(&m->state);
    out.zlev_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    read_back(*m, request, out);
    out.threaded = m->state.threaded;
    if (request.after) request.after(&m->state);
    zav::release_model_parts(&m->state, zav::RELEASE_POOL);
    zav::release_model_parts(&m->state, zav::RELEASE_FUNCTIONS | zav::RELEASE_DATA_CONTEXT | zav::RELEASE_ALLOCATOR);
    // The getters are the caller's to release.
    if (m->state.get_obs_responses) host_release_function(reinterpret_cast<void*>(m->state.get_obs_responses));
    if (m->state.get_obs_weight) host_release_function(reinterpret_cast<void*>(m->state.get_obs_weight));
    out.live_handles = platform::live_function_handles();
    if (request.end_step) host_end_step(0, 0);
  }, {.out_dir = request.out_dir});
  return out;
}

}  // namespace zav_test
