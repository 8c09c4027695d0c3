// quor: the host program. Loads libzavborva.so with dlopen, binds it through
// mcn_main and its image record, splits the program file into steps and
// OPTIONS statements, runs each step and writes the log to standard error
// (the listing to standard output comes from the output area), and with
// --json the whole run as one JSON document.
//
// Exit status: 0 when every step ended with a return code of at most 4, 1
// when any step ended higher, 2 when the program could not be read, the
// options are wrong or the module could not be loaded.
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host_api.h"
#include "output/json_output.h"
#include "output/output_system.h"

#ifndef ZAV_MODULE_PATH
#define ZAV_MODULE_PATH "libzavborva.so"
#endif

namespace {

struct Settings {
  std::string program;
  std::string data_dir;
  std::string json_path;
  std::string graphics = "on";
  std::string out_dir;
  std::vector<std::string> options;
};

// Reads the whole file; false when it cannot be read.
bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  CLI::App app{"quor: runs program steps of the zavborva procedure module on CSV data sets"};
  app.add_option("program", s.program, "program file of steps")->required();
  app.add_option("--data", s.data_dir, "folder where data sets are found (default: the program's folder)");
  app.add_option("--json", s.json_path, "write the whole run as one JSON document to FILE");
  app.add_option("--graphics", s.graphics, "graphics output on or off")->check(CLI::IsMember({"on", "off"}));
  app.add_option("--out", s.out_dir, "folder where files such as graphs go");
  app.add_option("--option", s.options, "system option NAME=VALUE (same as OPTIONS)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  for (const std::string& o : s.options) {
    const std::size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) return fail("--option expects NAME=VALUE, found " + o);
    platform::set_option(o.substr(0, eq), o.substr(eq + 1));
  }
  std::string text;
  if (!read_file(s.program, &text)) return fail("cannot read the program file " + s.program);
  const platform::Program program = platform::split_program(text);
  if (!program.errors.empty()) {
    for (const std::string& e : program.errors) std::fprintf(stderr, "ERROR: %s: %s\n", s.program.c_str(), e.c_str());
    return 2;
  }
  if (s.data_dir.empty()) {
    s.data_dir = std::filesystem::absolute(s.program).parent_path().string();
  }

  void* library = dlopen(ZAV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) return fail(std::string("cannot load the module: ") + dlerror());
  using McnMain = const char* (*)(zav::HostRoot*, void*);
  auto* entry = reinterpret_cast<McnMain>(dlsym(library, "mcn_main"));
  if (!entry) return fail("the module " ZAV_MODULE_PATH " has no mcn_main");
  const platform::ModuleImage module = platform::bind_module(entry, library);
  if (!module.procedure) return fail("mcn_main did not return the module's image record");
  Dl_info where{};
  const auto handler = reinterpret_cast<std::uintptr_t>(module.procedure->main_handler);
  const std::uintptr_t base =
      dladdr(reinterpret_cast<void*>(entry), &where) ? reinterpret_cast<std::uintptr_t>(where.dli_fbase) : 0;
  std::fprintf(stderr, "NOTE: Module \"%.12s\" loaded from %s; main handler at library offset %#lx.\n",
               module.procedure->module_name, ZAV_MODULE_PATH, static_cast<unsigned long>(handler - base));

  platform::set_log_echo(true);
  zav::output::set_listing_stream(&std::cout);
  platform::RunSettings settings;
  settings.data_dir = s.data_dir;
  settings.graphics = s.graphics == "on";
  settings.out_dir = s.out_dir;
  std::vector<zav::output::StepOutput> steps;
  int status = 0;
  platform::run_steps(*module.procedure, program, settings,
                      [&](const platform::ProgramItem& item, const platform::StepResult& result) {
                        if (platform::step_failed(result)) status = 1;
                        if (!s.json_path.empty()) steps.push_back(zav::output::step_output(item.procedure, result));
                      });
  if (!s.json_path.empty()) {
    std::ofstream out(s.json_path);
    if (!out) return fail("cannot write " + s.json_path);
    zav::output::write_run_json(steps, out);
  }
  // The library stays loaded to the end: host objects may refer into it.
  return status;
}
