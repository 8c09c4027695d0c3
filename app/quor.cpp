// quor: the host program. Loads libzavborva.so with dlopen, binds it through
// mcn_main and its image record, splits the program file into steps and
// OPTIONS statements, runs each step and writes the log to standard error
// (the listing to standard output comes from the output area), and with
// --json the whole run as one JSON document (--json -: on standard output,
// in place of the listing). With graphics on and --out
// DIR, the graphs are drawn into DIR as they are emitted (render/) and
// DIR/index.html shows the run's tables and graphs. The outputs reach the
// document and the page through output/run_sink.h.
//
// run() goes through a run in named steps: the command line, the inputs
// (the --option settings, the program, --data), the module, the host's
// tables and the fonts of the graphs (read before anything is written, so
// that memory running out there leaves nothing behind), the outputs
// (the --out folder made and locked, the --json file checked, the page, the
// listing and the document opened), the program's steps, and the end of the
// outputs, whose failures count in the exit status with the steps'. Each
// of those that can fail gives a Result or a Status (core/result.h); run()
// alone turns a failure into its ERROR line and the exit status.
//
// Exit status: 0 when every step ended with a return code of at most 4, 1
// when any step ended higher or memory ran out, 2 when the program could
// not be read, the options are wrong (an output that would overwrite an
// input or another output, an --out folder another run is writing into) or
// the module could not be loaded. SIGINT, SIGTERM, SIGHUP and SIGPIPE end
// the run by the signal, once its temporary files are removed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <regex>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_reserve.h"
#include "core/result.h"
#include "host_api.h"
#include "output/descriptor_writes.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "output/run_sink.h"
#include "output/run_temporaries.h"
#include "render/glib_memory.h"
#include "render/text_layout.h"
#include "render/run_page.h"

#ifndef ZAV_MODULE_PATH
#define ZAV_MODULE_PATH "libzavborva.so"
#endif

namespace {

using platform::Failure;
using platform::Result;
using platform::Status;

// Failures that are each an ERROR line of their own.
using Failures = std::vector<Failure>;

struct Settings {
  std::string program;
  std::string data_dir;
  std::string json_path;
  std::string graphics = "on";
  std::string out_dir;
  std::vector<std::string> options;
  bool verbose = false;
};

// The largest program file quor reads: far beyond any program a person
// writes, and it keeps a device such as /dev/zero from being read without end.
constexpr std::uintmax_t kMaxProgramBytes = 16u << 20;

// The text of the program file; else why not: it is not a regular file,
// is too large or cannot be read.
Result<std::string> read_program(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return Failure{"cannot read the program file " + path + ": it does not exist"};
  if (fs::is_directory(st)) return Failure{"the program file " + path + " is a folder, not a file"};
  if (!fs::is_regular_file(st))
    return Failure{"the program file " + path + " is not a regular file (a device, pipe or socket)"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure{"cannot read the program file " + path};
  // Read in pieces, at most one byte past the cap: the file may grow while
  // it is read, and a program is small, so nothing is set aside for the cap.
  std::string text;
  char piece[64 * 1024];
  while (text.size() <= kMaxProgramBytes) {
    const std::size_t room = static_cast<std::size_t>(kMaxProgramBytes) + 1 - text.size();
    in.read(piece, static_cast<std::streamsize>(std::min(sizeof piece, room)));
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return Failure{"cannot read the program file " + path};
  if (text.size() > kMaxProgramBytes)
    return Failure{"the program file " + path + " is larger than " + std::to_string(kMaxProgramBytes >> 20) +
                   " MiB, the most this host reads"};
  return text;
}

// Whether the --json target is under /dev or /proc, whose names (such as
// /dev/stdout) the system keeps: written to as they lead, never replaced.
bool system_path(const std::string& path) {
  std::error_code ec;
  const std::string p = std::filesystem::absolute(path, ec).lexically_normal().string();
  return p.rfind("/dev/", 0) == 0 || p.rfind("/proc/", 0) == 0;
}

// Whether the --json target is written as a new file renamed into place: a
// regular file or a new one (not a pipe, a device or a name of the system's).
bool regular_or_new(const std::string& path) {
  struct stat st {};
  return !system_path(path) && (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode));
}

// The name of the lock file that a run writing into an --out folder holds.
constexpr const char* kLockName = ".quor.lock";

// Whether a file name in an --out folder is one a run writes there: the
// page, a graph file, the lock or a temporary of one of them.
bool is_run_output_name(const std::string& name) {
  static const std::regex graph_file(R"(s[0-9]+-g[0-9]+-.*\.(svg|png))");
  if (name == "index.html" || name == kLockName) return true;
  if (std::regex_match(name, graph_file)) return true;
  return name.size() > 8 && name[0] == '.' &&
         (name.rfind(".index.html.", 0) == 0 || std::regex_match(name.substr(1, name.size() - 8), graph_file));
}

// The path as it will be found, with links of the folders resolved.
std::filesystem::path resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::filesystem::absolute(path, ec).lexically_normal() : p;
}

// Whether the file would be written by the run into its --out folder.
bool in_out_folder(const std::string& file, const std::string& out_dir) {
  if (out_dir.empty()) return false;
  const std::filesystem::path f = resolved(file);
  return f.parent_path() == resolved(out_dir) && is_run_output_name(f.filename().string());
}

// The --json file, checked before the first step: it must not be an input
// of the run (the program file or quor itself, or a data set's CSV or
// companion file in the data folder) nor another output of it (a file of
// the --out folder, the file standard output or standard error goes to,
// by device and inode), nor a link to a file, and it must be writable. Why
// not, when it may not be written.
Status check_json_path(const std::string& json_path, const std::string& program, const std::string& data_dir,
                       const std::string& out_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(json_path, program, ec)) return Failure{"--json " + json_path + " is the program file"};
  if (fs::equivalent(json_path, "/proc/self/exe", ec))
    return Failure{"--json " + json_path + " is the quor program itself"};
  // The file the listing or the log goes to (quor p.qor --json f > f): the
  // document would be renamed over it, or written through it.
  struct stat file {};
  if (::stat(json_path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
    for (const auto& [fd, stream] : {std::pair{STDOUT_FILENO, "standard output"}, std::pair{STDERR_FILENO, "standard error"}}) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
        return Failure{"--json " + json_path + " is the file " + stream + " goes to"};
    }
  }
  const fs::path json = fs::absolute(json_path, ec);
  std::string extension = json.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const fs::path folder = json.parent_path();
  const bool in_data = fs::equivalent(folder, data_dir, ec) || fs::equivalent(folder.parent_path(), data_dir, ec);
  if (in_data && (extension == ".csv" || extension == ".meta"))
    return Failure{"--json " + json_path + " would overwrite a data set file of the data folder"};
  if (in_out_folder(json_path, out_dir))
    return Failure{"--json " + json_path + " is a file the run writes into --out " + out_dir};
  if (fs::is_directory(json, ec)) return Failure{"--json " + json_path + " is a folder"};
  // A link to a device (/dev/stdout) is written to; a link to a file is
  // not written through.
  const fs::file_status target = fs::status(json, ec);
  if (!system_path(json_path) && fs::is_symlink(fs::symlink_status(json, ec)) &&
      (!fs::exists(target) || fs::is_regular_file(target)))
    return Failure{"--json " + json_path + " is a symbolic link; name the file itself"};
  if (regular_or_new(json_path)) {
    // A file that is there already is replaced only when its user may write
    // it (as the shell's > asks), though the rename would need only the
    // folder: a read-only document stays as it is.
    if (fs::is_regular_file(target) && ::faccessat(AT_FDCWD, json.c_str(), W_OK, AT_EACCESS) != 0)
      return Failure{"--json " + json_path + " cannot be written: " + std::strerror(errno)};
    // Its folder must take the temporary file it is written as.
    const Result<platform::output::Temporary> temp =
        platform::output::open_temporary(folder.string(), json.filename().string());
    if (!temp) return Failure{"--json " + json_path + " cannot be written: " + temp.error().why};
    ::close(temp.value().fd);
    platform::output::remove_temporary(temp.value().path);
    return {};
  }
  // Opened for appending, so that nothing is lost when a later check fails.
  std::ofstream probe(json_path, std::ios::app);
  if (!probe) return Failure{"--json " + json_path + " cannot be written"};
  return {};
}

// The --data folder, checked before the first step: why not, when it is
// not one.
Status check_data_dir(const std::string& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(data_dir, ec);
  if (!fs::exists(st)) return Failure{"--data " + data_dir + " does not exist"};
  if (!fs::is_directory(st)) return Failure{"--data " + data_dir + " is a file, not a folder"};
  return {};
}

// Takes the --out folder for this run: the lock file in it, held (flock) to
// the end of the run, so that two runs never write into one folder at the
// same time. Its descriptor; else why not, when it is held by another run
// or cannot be made.
Result<int> lock_out_folder(const std::string& out_dir) {
  const std::string path = (std::filesystem::path(out_dir) / kLockName).string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{"--out " + out_dir + ": cannot make the lock file " + path + ": " + std::strerror(errno)};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Failure failure{errno == EWOULDBLOCK ? "--out " + out_dir + " is in use by another run, which holds " + path +
                                               "; run again when it has ended, or choose another folder"
                                         : "--out " + out_dir + ": cannot lock " + path + ": " + std::strerror(errno)};
    ::close(fd);
    return failure;
  }
  return fd;
}

// A step's procedure statement as written (comments are blanks by now),
// from its keyword to the first semicolon outside quotes.
std::string procedure_statement(const std::string& procedure, const std::string& statements) {
  char quote = 0;
  std::size_t end = 0;
  for (; end < statements.size(); ++end) {
    const char c = statements[end];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      break;
    }
  }
  std::string text = statements.substr(0, end);
  const std::size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  return procedure + (text.empty() ? "" : " " + text) + ";";
}

// The --json file opened: its descriptor, and the temporary it is written
// as (empty when it is written in place).
struct JsonFile {
  int fd;
  std::string temp;
};

// Opens the --json file. A regular file, or a new one, is written whole or
// not at all (see regular_or_new): as a new file under a temporary name in
// its folder, renamed over it once the document is complete; the writer
// writes it in place. Anything else (a pipe, a device) is opened only for
// writing and emptied. Else why it cannot be opened.
Result<JsonFile> open_json_file(const std::string& path) {
  if (!regular_or_new(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Failure{std::strerror(errno)};
    return JsonFile{fd, {}};
  }
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec) return Failure{ec.message()};
  Result<platform::output::Temporary> made =
      platform::output::open_temporary(file.parent_path().string(), file.filename().string());
  if (!made) return made.error();
  platform::output::Temporary temp = made.take();
  // The new document keeps the mode of the one it replaces: a file its
  // user made private stays private.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(temp.fd, st.st_mode & 07777) != 0) {
    Failure failure{std::strerror(errno)};
    ::close(temp.fd);
    platform::output::remove_temporary(temp.path);
    return failure;
  }
  return JsonFile{temp.fd, std::move(temp.path)};
}

// The page the running steps' messages go to (the log's listeners are
// plain functions).
platform::render::RunPage* g_message_page = nullptr;

// Each message of a step, placed on the page among the outputs it came
// after, in its output group and BY group.
void message_to_page(const platform::LogEntry& entry) {
  if (!g_message_page) return;
  g_message_page->add_message(
      {platform::severity_name(entry.severity), entry.text, entry.by, platform::output::current_path()},
      platform::output::opened_outputs());
}

// Writes the failure as an ERROR line (each of several as a line of its
// own); the exit status given.
int fail(const Failure& failure, int status = 2) {
  std::fprintf(stderr, "ERROR: %s\n", failure.why.c_str());
  return status;
}
int fail(const Failures& failures, int status) {
  for (const Failure& f : failures) fail(f, status);
  return status;
}

// Standard output carries only the listing (with --json -, only the
// document, and the listing is not written), through std::cout: the stream
// keeps a buffer of its own rather than handing each output to stdio, and
// writes it out 64 KiB at a time, waiting on a non-blocking descriptor as
// the log on standard error does. The buffer stays for the whole run, to
// the flush of std::cout at exit.
void buffer_standard_output() {
  std::ios::sync_with_stdio(false);
  platform::output::standard_error_waits();
  std::cout.rdbuf(new platform::output::DescriptorBuffer(STDOUT_FILENO, 1 << 16));
}

// The run ending on its command line, with what was to be said said: --help
// answered (0), or options that cannot be parsed (2).
struct ExitStatus {
  int code;
};

// The settings of the command line; else the status the run ends with.
// CLI11 writes the help and names what it could not parse, with the hint
// to ask for the help.
Result<Settings, ExitStatus> parse_options(int argc, char** argv) {
  Settings settings;
  CLI::App app{"quor: runs program steps of the zavborva procedure module on CSV data sets"};
  app.add_option("program", settings.program, "program file of steps")->required();
  app.add_option("--data", settings.data_dir, "folder where data sets are found (default: the program's folder)");
  app.add_option("--json", settings.json_path,
                 "write the whole run as one JSON document to FILE (- for standard output, which then carries "
                 "the document alone: the listing is not written)");
  app.add_option("--graphics", settings.graphics, "graphics output on or off")->check(CLI::IsMember({"on", "off"}));
  app.add_option("--out", settings.out_dir, "folder where files such as graphs go");
  app.add_option("--option", settings.options, "system option NAME=VALUE (same as OPTIONS)");
  app.add_flag("--verbose", settings.verbose, "also log where the module was loaded from and what each syntax repair cost (or set QUOR_VERBOSE=1)")
      ->envname("QUOR_VERBOSE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return ExitStatus{app.exit(e)};
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "ERROR: %s\nRun with --help for the options.\n", e.what());
    return ExitStatus{2};
  }
  return settings;
}

// Sets the --option system options, reads and splits the program file and
// settles the --data folder (the program's own by default), in that order:
// the program's steps; else what is wrong (each error of the program's
// text a failure of its own).
Result<platform::Program, Failures> check_inputs(Settings* s) {
  for (const std::string& o : s->options) {
    const std::size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) return Failures{Failure{"--option expects NAME=VALUE, found " + o}};
    platform::set_system_option(o.substr(0, eq), o.substr(eq + 1));
  }
  const Result<std::string> text = read_program(s->program);
  if (!text) return Failures{text.error()};
  platform::Program program = platform::split_program(text.value());
  if (!program.errors.empty()) {
    Failures failures;
    for (const std::string& e : program.errors) failures.emplace_back(s->program + ": " + e);
    return failures;
  }
  if (s->data_dir.empty()) {
    std::error_code ec;
    const std::filesystem::path program_file = std::filesystem::absolute(s->program, ec);
    if (ec) return Failures{Failure{"the folder of the program file " + s->program + " cannot be found: " + ec.message()}};
    s->data_dir = program_file.parent_path().string();
  } else if (const Status data = check_data_dir(s->data_dir); !data) {
    return Failures{data.error()};
  }
  return program;
}

// Loads the module and binds it; else why not.
Result<platform::ModuleImage> load_module(bool verbose) {
  void* library = dlopen(ZAV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) return Failure{std::string("cannot load the module: ") + dlerror()};
  using McnMain = const char* (*)(zav::HostRoot*, void*);
  auto* entry = reinterpret_cast<McnMain>(dlsym(library, "mcn_main"));
  if (!entry) return Failure{"the module " ZAV_MODULE_PATH " has no mcn_main"};
  const platform::ModuleImage module = platform::bind_module(entry, library);
  if (!module.procedure) return Failure{"mcn_main did not return the module's image record"};
  // Where the module came from matters to whoever builds it, not to a
  // reader of the run: it is logged only when asked for.
  if (verbose) {
    Dl_info where{};
    const auto handler = reinterpret_cast<std::uintptr_t>(module.procedure->main_handler);
    const std::uintptr_t base =
        dladdr(reinterpret_cast<void*>(entry), &where) ? reinterpret_cast<std::uintptr_t>(where.dli_fbase) : 0;
    std::fprintf(stderr, "NOTE: Module \"%.12s\" loaded from %s; main handler at library offset %#lx.\n",
                 module.procedure->module_name, ZAV_MODULE_PATH, static_cast<unsigned long>(handler - base));
  }
  // The library stays loaded to the end: host objects may refer into it.
  return module;
}

// What a run writes besides the listing, and the lock it holds while it
// does so: set up by prepare_outputs, ended by finish_page and
// finish_document.
struct RunOutputs {
  int lock_fd = -1;  // the --out folder's lock, held to the end of the run
  std::unique_ptr<platform::render::RunPage> page;  // with --out and graphics on
  int json_fd = -1;
  std::string json_temp;  // the file the document is written as, renamed into place
  std::unique_ptr<platform::output::JsonRunWriter> json;
  platform::output::RunSink sink{nullptr, nullptr};
};

// Whether the run draws its graphs into an --out folder with its page.
bool drawing(const Settings& s) { return !s.out_dir.empty() && s.graphics == "on"; }

// Loads the fonts the graphs are drawn in; else the memory ERROR's text.
// GLib, under the texts' layouts, aborts when memory runs out: from here
// on the run ends with the memory ERROR instead.
Status load_graph_fonts() {
  platform::render::end_run_when_glib_runs_out();
  const Status fonts = platform::render::load_fonts();
  if (fonts && !platform::memory_reserve_spent()) return {};
  return Failure{"Memory ran out while the fonts of the graphs were loaded (" +
                 (fonts ? std::string("the reserve was spent") : fonts.error().why) + "); the run was stopped."};
}

// Makes the --out folder when it is not there and takes it for the run:
// the descriptor of its lock; else why not (it is a file, the run would
// overwrite the program file in it, or it cannot be made or locked).
Result<int> take_out_folder(const std::string& out_dir, const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(out_dir, ec) && !fs::is_directory(out_dir, ec))
    return Failure{"--out " + out_dir + " is a file, not a folder"};
  if (in_out_folder(program, out_dir)) return Failure{"--out " + out_dir + " would overwrite the program file " + program};
  if (!fs::is_directory(out_dir, ec)) {
    fs::create_directories(out_dir, ec);
    if (ec) return Failure{"--out " + out_dir + ": the folder cannot be made: " + ec.message()};
  }
  return lock_out_folder(out_dir);
}

// Makes the page of the --out folder, its sections and messages following
// the steps; else why it could not be made.
Status open_page(const Settings& s, RunOutputs* outputs) {
  outputs->page =
      std::make_unique<platform::render::RunPage>(s.out_dir, std::filesystem::path(s.program).filename().string());
  platform::render::RunPage* page = outputs->page.get();
  if (!page->ok()) return Failure{"--out " + s.out_dir + ": cannot write " + page->path() + ": " + page->error()};
  g_message_page = page;
  platform::add_log_listener(&message_to_page);
  // Each step's section opens with its statement, before its outputs.
  platform::add_step_hook({"page",
                           [page](const platform::StepRequest& request) {
                             page->begin_step(procedure_statement(request.procedure, request.statements));
                           },
                           nullptr});
  return {};
}

// Checks and opens what the run writes, before its first step: the --out
// folder (made and taken first, since the --json document may be meant to
// go into it), the --json file, the page, the listing and the document.
// Why the run may not go on, when it may not.
Status prepare_outputs(const Settings& s, RunOutputs* outputs) {
  if (drawing(s)) {
    const Result<int> lock = take_out_folder(s.out_dir, s.program);
    if (!lock) return lock.error();
    outputs->lock_fd = lock.value();
  }
  // --json - is the document on standard output, alone: the listing,
  // which the document holds whole, is not written.
  const bool json_to_stdout = s.json_path == "-";
  if (!s.json_path.empty() && !json_to_stdout) {
    const std::string page_out = drawing(s) ? s.out_dir : std::string();
    if (Status json = check_json_path(s.json_path, s.program, s.data_dir, page_out); !json) return json;
  }
  if (drawing(s)) {
    if (Status page = open_page(s, outputs); !page) return page;
  }
  platform::output::set_listing_stream(json_to_stdout ? nullptr : &std::cout);
  // Each output is written as it closes and then let go: a run's memory does
  // not grow with its tables.
  platform::output::set_keep_recordings(false);
  if (json_to_stdout) {
    outputs->json_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else if (!s.json_path.empty()) {
    // One that cannot be opened is reported at the end of the run, as a
    // document that could not be written.
    if (Result<JsonFile> file = open_json_file(s.json_path)) {
      JsonFile opened = file.take();
      outputs->json_fd = opened.fd;
      outputs->json_temp = std::move(opened.temp);
    }
  }
  // A new file under a temporary name is the document's alone.
  if (outputs->json_fd >= 0)
    outputs->json = std::make_unique<platform::output::JsonRunWriter>(
        platform::output::document_target(outputs->json_fd, !outputs->json_temp.empty()));
  // Every output, as it is written, goes to the JSON document and, with
  // --out, to the graphs page.
  outputs->sink = platform::output::RunSink(outputs->json.get(), outputs->page.get());
  if (outputs->json || outputs->page) platform::output::set_output_sink(&outputs->sink);
  return {};
}

// Runs the program's steps, each step's end written to the listing, the
// document and the page. 1 when a step failed or its end could not be
// written, else 0.
int run_program(const platform::ModuleImage& module, const platform::Program& program, const Settings& s,
                RunOutputs& outputs) {
  platform::RunSettings settings;
  settings.data_dir = s.data_dir;
  settings.graphics = s.graphics == "on";
  settings.out_dir = s.out_dir;
  settings.verbose = s.verbose;
  int status = 0;
  platform::run_steps(*module.procedure, program, settings,
                      [&](const platform::ProgramItem& item, const platform::StepResult& result) {
                        if (platform::step_failed(result)) status = 1;
                        if (!std::cout.flush()) {
                          std::fprintf(stderr, "ERROR: the listing could not be written to standard output.\n");
                          status = 1;
                          std::cout.clear();
                        }
                        if (!outputs.sink.end_step(item.procedure, result)) {
                          std::fputs("ERROR: Memory ran out while the step's outputs were written.\n", stderr);
                          status = 1;
                        }
                        try {
                          if (outputs.page) outputs.page->end_step(result.return_code);
                        } catch (const std::bad_alloc&) {
                          std::fputs("ERROR: Memory ran out while the step's outputs were written.\n", stderr);
                          status = 1;
                        }
                      });
  platform::output::set_output_sink(nullptr);
  g_message_page = nullptr;
  return status;
}

// Ends the page, saying where it is; else why it could not be written
// whole.
Status finish_page(platform::render::RunPage& page) {
  if (const Status written = page.finish(); !written)
    return Failure{page.path() + " could not be written: " + written.error().why + "."};
  std::fprintf(stderr, "NOTE: The graphs and tables of the run are in %s.\n", page.path().c_str());
  return {};
}

// Ends the document and puts it in place; else where it could not be
// written whole.
Status finish_document(const Settings& s, RunOutputs& outputs) {
  bool written = outputs.json && !outputs.sink.document_failed() && outputs.json->finish();
  outputs.json.reset();
  if (outputs.json_fd >= 0 && ::close(outputs.json_fd) != 0) written = false;
  if (!outputs.json_temp.empty() && (!written || !platform::output::put_in_place(outputs.json_temp, s.json_path))) {
    written = false;
    platform::output::remove_temporary(outputs.json_temp);
  }
  if (written) return {};
  return Failure{"the JSON document could not be written to " +
                 (s.json_path == "-" ? std::string("standard output") : s.json_path) + "."};
}

// The run, step by step; its exit status.
int run(int argc, char** argv) {
  // An interrupted run (SIGINT, SIGTERM, SIGHUP, SIGPIPE) or an aborted one
  // leaves none of its temporary files.
  platform::output::remove_temporaries_when_interrupted();
  // Room the C libraries under the graphs may finish a call in once memory
  // has run out (core/memory_reserve.h).
  platform::hold_memory_reserve();
  buffer_standard_output();
  Result<Settings, ExitStatus> options = parse_options(argc, argv);
  if (!options) return options.error().code;
  Settings s = options.take();
  platform::set_log_echo(true);
  const Result<platform::Program, Failures> program = check_inputs(&s);
  if (!program) return fail(program.error(), 2);
  // A file over the size limit is a failed write, an ERROR, not the end of
  // the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const Result<platform::ModuleImage> module = load_module(s.verbose);
  if (!module) return fail(module.error());
  // What every step reads, read before any output is opened: memory running
  // out here leaves nothing behind. So are the fonts the graphs are drawn
  // in, when there are graphs to draw.
  platform::load_host_tables();
  if (drawing(s))
    if (const Status fonts = load_graph_fonts(); !fonts) return fail(fonts.error(), 1);
  RunOutputs outputs;
  if (const Status prepared = prepare_outputs(s, &outputs); !prepared) return fail(prepared.error());
  int status = run_program(module.value(), program.value(), s, outputs);
  // The end of the outputs: each failure is an ERROR at once, and counts
  // in the exit status with the steps'.
  if (outputs.page)
    if (const Status page = finish_page(*outputs.page); !page) status = fail(page.error(), 1);
  if (!s.json_path.empty())
    if (const Status document = finish_document(s, outputs); !document) status = fail(document.error(), 1);
  if (outputs.lock_fd >= 0) ::close(outputs.lock_fd);  // the --out folder let go
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory outside a step (the document's writer
    // made, the end of the run's files): an error, never an abort. No
    // memory is asked for here.
    std::fflush(stdout);
    std::fputs("ERROR: Memory ran out; the run was stopped.\n", stderr);
    status = 1;
  }
  // However the run ended, no file it made under a temporary name stays.
  platform::output::remove_all_temporaries();
  return status;
}
