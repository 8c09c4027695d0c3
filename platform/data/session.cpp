// The running host's data sets: the library, the data sets opened by the
// running step, the default data set, and the step hook that sets them up
// and closes them around every step.
#include "data/session.h"

#include <map>

#include "data/messages.h"
#include "data/utility_datasets.h"
#include "host_api.h"

namespace platform::data {
namespace {

struct Session {
  DataLibrary library;
  ReadOptions options;
  std::vector<std::unique_ptr<OpenDataset>> open;
  std::optional<std::string> default_name;
};

Session& session() {
  static Session s;
  return s;
}

// Around every step: the data folder and inline data sets of the step
// before it, and every data set it opened closed after it.
void install_step_hook() {
  platform::add_step_hook(platform::StepHook{
      "data sets",
      [](const platform::StepRequest& request) {
        Session& s = session();
        if (!request.data_dir.empty() && s.library.folder() != request.data_dir) s.library.set_folder(request.data_dir);
        // inline data sets; a key NAME.meta holds the companion text of NAME
        std::map<std::string, std::string> meta;
        for (const auto& [name, text] : request.inline_datasets) {
          std::string key = upper(name);
          if (key.size() > 5 && key.substr(key.size() - 5) == ".META") meta[key.substr(0, key.size() - 5)] = text;
        }
        for (const auto& [name, text] : request.inline_datasets) {
          std::string key = upper(name);
          if (key.size() > 5 && key.substr(key.size() - 5) == ".META") continue;
          auto m = meta.find(key);
          s.library.add_text(key, text, m == meta.end() ? std::string() : m->second);
        }
      },
      [](const platform::StepRequest&, platform::StepResult&) { close_step_datasets(); }});
}

// The BY group a message logged now belongs to: that of the first open
// data set with BY variables once the step has moved to its first group
// (the statements' checks before it belong to no group), empty after the
// last one.
std::vector<ByValue> logged_by_group() {
  for (const auto& ds : session().open)
    if (!ds->by_keys().empty()) return ds->group_number() > 0 ? ds->current_by_values() : std::vector<ByValue>();
  return {};
}

// Installs the data services and the step hook when the host starts.
const platform::ServiceRegistrar registrar([] {
  install_data_services();
  install_step_hook();
  platform::set_log_by_group_source(&logged_by_group);
});

}  // namespace

DataLibrary& library() { return session().library; }
ReadOptions& read_options() { return session().options; }

void log_data_error(std::string_view dataset, const DataError& e) {
  std::string name(dataset), text = e.message();
  platform::log_catalog_message(zav::CATALOG_HOST, MSG_DATASET_UNREADABLE, name.c_str(), text.c_str());
}

zav::DatasetHandle* open_for_step(std::string_view name) {
  Session& s = session();
  LoadResult r = s.library.load(name);
  if (!r) {
    log_data_error(upper(name), r.error());
    return nullptr;
  }
  s.open.push_back(std::make_unique<OpenDataset>(r.take(), s.options));
  s.default_name = upper(name);
  return s.open.back()->handle();
}

OpenDataset& open_made_for_step(std::shared_ptr<const Dataset> data) {
  Session& s = session();
  s.open.push_back(std::make_unique<OpenDataset>(std::move(data), s.options));
  return *s.open.back();
}

zav::DatasetHandle* open_default_for_step() {
  Session& s = session();
  if (!s.default_name) {
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_NO_DEFAULT_DATASET);
    return nullptr;
  }
  std::string name = *s.default_name;
  return open_for_step(name);
}

std::optional<std::string> default_dataset_name() { return session().default_name; }
void set_default_dataset_name(std::optional<std::string> name) { session().default_name = std::move(name); }

const Dataset* view(const zav::DatasetHandle* handle) {
  OpenDataset* ds = OpenDataset::from(handle);
  return ds ? &ds->data() : nullptr;
}

bool set_by_groups(zav::DatasetHandle* handle, std::vector<ByKey> keys, bool notsorted) {
  OpenDataset* ds = OpenDataset::from(handle);
  if (!ds) return false;
  if (const DataStatus grouped = ds->set_by(std::move(keys), notsorted); !grouped) {
    std::string name = ds->data().name(), text = grouped.error().message();
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_BY_OUT_OF_ORDER, name.c_str(), text.c_str());
    return false;
  }
  return true;
}

std::string by_line(const zav::DatasetHandle* handle) {
  OpenDataset* ds = OpenDataset::from(handle);
  return ds ? ds->current_by_line() : std::string();
}

std::vector<ByValue> current_by_group() {
  for (const auto& ds : session().open)
    if (!ds->by_keys().empty()) return ds->current_by_values();
  return {};
}

const std::vector<std::unique_ptr<OpenDataset>>& step_datasets() { return session().open; }

void close_step_datasets() {
  close_utility_datasets();
  session().open.clear();
  close_utility_files();
}

}  // namespace platform::data
