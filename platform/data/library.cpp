// The data library: finding a data set by name (in memory, or as a CSV file
// with its companion file in the data folder) and loading it once.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include "data/dataset.h"
#include "data/loader_internal.h"
#include "host_api.h"

namespace platform::data {
namespace {

namespace fs = std::filesystem;

// Whether two names are the same but for letter case, as upper() compares
// them.
bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The entry of dir whose name equals `name` without regard to letter case
// (an exact match first); empty when there is none. The folder is read with
// readdir, its names compared where they lie: nothing is allocated while it
// is read (std::filesystem's iterator allocates inside a noexcept step, where
// running out of memory would end the process), only the path found.
fs::path find_entry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::exists(exact, ec)) return exact;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
  if (!folder) return {};
  while (const dirent* entry = ::readdir(folder.get()))
    if (same_but_case(entry->d_name, name)) return dir / entry->d_name;
  return {};
}

// Reads a whole file into out in one piece; false when it cannot be read.
bool read_file(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  if (ec) return false;
  out.resize(static_cast<size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(size));
  out.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace

void DataLibrary::set_folder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  files_.clear();
}

DataLibrary::FileStamp DataLibrary::stamp(const std::filesystem::path& path) {
  FileStamp st;
  std::error_code ec;
  if (path.empty()) return st;
  st.path = path;
  st.size = fs::file_size(path, ec);
  if (ec) st.size = 0;
  st.modified = fs::last_write_time(path, ec);
  if (ec) st.modified = {};
  return st;
}

// Whether an entry that exists is a file to read; why not, when it is not.
static Status regular_file(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_regular_file(st)) return {};
  if (fs::is_directory(st)) return Failure{"it is a folder, not a file"};
  return Failure{"it is not a regular file (a device, pipe or socket)"};
}

void DataLibrary::add(std::shared_ptr<const Dataset> dataset) {
  std::string key = upper(dataset->name());
  memory_[key] = std::move(dataset);
}

void DataLibrary::add_text(std::string_view name, std::string csv, std::string meta) {
  std::string key = upper(name);
  memory_.erase(key);
  loaded_.erase(key);
  texts_[key] = {std::move(csv), std::move(meta)};
}

void DataLibrary::clear() {
  memory_.clear();
  loaded_.clear();
  texts_.clear();
  files_.clear();
}

std::filesystem::path DataLibrary::csv_path(std::string_view name) const {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return folder_ / (std::string(name) + ".csv");
  return folder_ / std::string(name.substr(0, dot)) / (std::string(name.substr(dot + 1)) + ".csv");
}

LoadResult DataLibrary::load(std::string_view name) {
  std::string shown(name);
  if (!is_valid_dataset_name(name))
    return DataError{shown, 0,
                               "not a valid data set name (NAME or LIB.NAME, each part a letter or underscore "
                               "followed by letters, digits or underscores, at most 32 characters)"};
  std::string key = upper(name);
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  // The names a file may give its variables follow VALIDVARNAME as it
  // stands now: a data set read under another rule is read again.
  const std::string* rule = get_option("VALIDVARNAME");
  const bool any_names = rule != nullptr && upper(*rule) == "ANY";
  detail::LoadOptions options;
  options.names = any_names ? detail::NameRule::kAny : detail::NameRule::kPlain;
  if (auto it = texts_.find(key); it != texts_.end()) {
    if (auto done = loaded_.find(key); done != loaded_.end() && done->second.any_names == any_names)
      return done->second.dataset;
    LoadResult r = detail::parse_dataset_text(key, it->second.first, "(inline data set " + key + ")",
                                              it->second.second, "(companion text of " + key + ")", options);
    if (r) loaded_[key] = {r.value(), {}, {}, any_names};
    return r;
  }

  // NAME -> folder/NAME.csv; LIB.NAME -> folder/LIB/NAME.csv (letter case free)
  fs::path dir = folder_.empty() ? fs::path(".") : folder_;
  std::string member(name);
  if (size_t dot = name.find('.'); dot != std::string_view::npos) {
    fs::path lib = find_entry(dir, std::string(name.substr(0, dot)));
    std::error_code ec;
    if (lib.empty() || !fs::is_directory(lib, ec))
      return DataError{csv_path(name).string(), 0,
                                 "no data set " + shown + ": the folder " + std::string(name.substr(0, dot)) +
                                     " does not exist in " + dir.string()};
    dir = lib;
    member = std::string(name.substr(dot + 1));
  }
  fs::path csv = find_entry(dir, member + ".csv");
  if (csv.empty())
    return DataError{(dir / (member + ".csv")).string(), 0, "no data set " + shown + ": the file does not exist"};
  if (const Status file = regular_file(csv); !file)
    return DataError{csv.string(), 0, "no data set " + shown + ": " + file.error().why};
  const fs::path meta = find_entry(dir, member + ".meta");
  if (!meta.empty())
    if (const Status file = regular_file(meta); !file)
      return DataError{meta.string(), 0, "the companion file cannot be read: " + file.error().why};
  const FileStamp csv_stamp = stamp(csv), meta_stamp = stamp(meta);
  if (auto it = files_.find(key); it != files_.end()) {
    if (it->second.csv == csv_stamp && it->second.meta == meta_stamp && it->second.any_names == any_names)
      return it->second.dataset;
    files_.erase(it);
  }
  if (!std::ifstream(csv, std::ios::binary)) return DataError{csv.string(), 0, "the file cannot be read"};
  std::string meta_text, meta_source;
  if (!meta.empty()) {
    meta_source = meta.string();
    if (!read_file(meta, meta_text)) return DataError{meta_source, 0, "the file cannot be read"};
  }
  LoadResult r = detail::parse_dataset_file(upper(name), csv, meta_text, meta_source, options);
  // Kept with the stamps taken before the read: a file that changes while it
  // is read differs from them at the next load and is read again.
  if (r) files_[key] = {r.value(), csv_stamp, meta_stamp, any_names};
  return r;
}

}  // namespace platform::data
