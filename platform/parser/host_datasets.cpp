// The host's data sets as the statement parser sees them (host_datasets.h).
#include "parser/host_datasets.h"

#include "data/session.h"

namespace platform::parser {
namespace {

// The variables of a loaded data set, in data set order.
class DatasetView final : public DatasetVariables {
 public:
  explicit DatasetView(const data::Dataset& d) : d_(d) {}
  std::int32_t variable_count() const override { return static_cast<std::int32_t>(d_.variable_count()); }
  std::string_view variable_name(std::int32_t n) const override { return d_.variable(static_cast<size_t>(n)).name; }
  VariableType variable_type(std::int32_t n) const override {
    return d_.variable(static_cast<size_t>(n)).type == data::VarType::Character ? VariableType::kCharacter
                                                                                 : VariableType::kNumeric;
  }
  std::string character_cause(std::int32_t n) const override {
    return std::string(d_.character_cause(static_cast<size_t>(n)));
  }

 private:
  const data::Dataset& d_;
};

}  // namespace

bool HostDatasetSource::wrap(void* handle, OpenedDataset& out) {
  const data::Dataset* d = data::view(static_cast<zav::DatasetHandle*>(handle));
  if (d == nullptr) return false;
  views_.push_back(std::make_unique<DatasetView>(*d));
  out.handle = handle;
  out.variables = views_.back().get();
  out.name = d->name();
  return true;
}

Result<OpenedDataset> HostDatasetSource::open(const std::string& name, const std::string& options) {
  if (!options.empty()) return Failure{"data set options (" + options + ") are not supported by this host."};
  // The data session logs why a data set cannot be read (file and line).
  OpenedDataset out;
  if (!wrap(data::open_for_step(name), out)) return Failure{"see the message above."};
  return out;
}

bool HostDatasetSource::default_dataset(OpenedDataset& out) {
  // Without a default the procedure reports the missing data set itself.
  if (!data::default_dataset_name()) return false;
  return wrap(data::open_default_for_step(), out);
}

bool apply_by_statement(const ParseResult& result) {
  if (result.dataset_slot < 0 || result.by_variables().empty()) return true;
  auto* handle = static_cast<zav::DatasetHandle*>(result.slot(result.dataset_slot).dataset_handle);
  if (handle == nullptr) return true;
  std::vector<data::ByKey> keys;
  for (const ByVariable& v : result.by_variables()) keys.push_back({v.number, v.descending});
  return data::set_by_groups(handle, std::move(keys), result.by_notsorted);
}

}  // namespace platform::parser
