// mcn_main, the module globals and the static image records. Everything here
// is constant-initialised (constinit): no code runs when the library loads.
#include "host/module_entry.h"

#include "host/text_session.h"

zav::HostRoot* host_root = nullptr;
void* module_handle = nullptr;
zav::HostKernel* host_kernel = nullptr;
std::int32_t cached_host_word = 0;

namespace zav {

namespace {

// Kept at the start of the module's string data; the image record points to it.
constinit const char notice_text[] = "zavborva t-test procedure module";

}  // namespace

constinit const ProcedureDescriptor procedure_descriptor_record = {
    {0, 0xFFFF},            // opaque values the host reads; reproduced as the host expects them
    {1024, 1024},           // the same
    "zavborva",             // the module's name, as the host loads it
    &::borva_main,          // the step handler the host calls
    {3, 9683, 5499984, 15}, // opaque values the host reads; reproduced as given
};

constinit const ImageInformationRecord image_information_record = {
    &image_hook,
    0xFFFF,                    // opaque header values the host reads; reproduced as given
    0,
    {0x1372, 0x1B72, 0x1772},  // the same
    {},
    "ZAV_Image_Information=",  // the marker the loader finds the record by (platform/core/program.cpp)
    0xb0bdebed,                // an opaque value of the host's; our host does not check it
    8,                         // an opaque count of the host's; reproduced as given
    {"1.0", "zavborva 1.0"},
    __DATE__,
    {},
    &image_information_record.procedure_descriptor,
    notice_text,
    "001",
    &procedure_descriptor_record,
    nullptr,
    kGrammarTemplate,
};

std::int32_t dll_entry() { return 1; }

void cache_host_globals() { cached_host_word = *host_root->cached_word_record->word; }

void image_hook() {}

void empty_function() {}

bool is_parser_debug_enabled() { return false; }

std::int32_t return_zero() { return 0; }

}  // namespace zav

const char* mcn_main(zav::HostRoot* root, void* handle) {
  host_root = root;
  module_handle = handle;
  zav::cache_host_globals();
  host_kernel = root->kernel;
  // Texts remembered from another host (or another binding) name nothing here.
  zav::new_text_session();
  return zav::image_information_record.image_marker;
}
