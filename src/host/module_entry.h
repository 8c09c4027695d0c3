// The module's entry surface: mcn_main (the one export), the globals it sets
// for the life of the library, the static image records the host reads, and
// the small constant functions that belong to the entry.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

extern "C" {

// Module globals, set once by mcn_main and only read afterwards. C names,
// because the service stubs (assembly) read host_root directly.
extern zav::HostRoot* host_root;
extern void* module_handle;
extern zav::HostKernel* host_kernel;
extern std::int32_t cached_host_word;

// The only exported function: keeps the root and the module handle, caches
// the host word, copies the kernel and returns the address of the image
// record's marker (record start + 0x20). Never fails, allocates nothing.
__attribute__((visibility("default"))) const char* mcn_main(zav::HostRoot* root, void* handle);

// The procedure's step handler (src/procedure); four host arguments handed on
// to the parse-state set-up.
void borva_main(void* a, void* b, void* c, void* d);

}  // extern "C"

namespace zav {

extern const ImageInformationRecord image_information_record;
extern const ProcedureDescriptor procedure_descriptor_record;

// Image entry point: returns 1, does nothing else.
std::int32_t dll_entry();
// Copies the 32-bit word at root->cached_word_record->word into cached_host_word.
void cache_host_globals();
// Empty; only its address matters (first word of the image record).
void image_hook();
// Empty; nothing refers to it.
void empty_function();
// Always false: the parser debug call is never made.
bool is_parser_debug_enabled();
// Returns 0.
std::int32_t return_zero();

}  // namespace zav
