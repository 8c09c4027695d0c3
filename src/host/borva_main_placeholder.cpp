// Stand-in for the procedure's step handler until src/procedure defines
// borva_main: it logs a host note that the step is not built yet and ends
// the step with code 0.
//
// It is a weak definition, so a strong borva_main of src/procedure replaces
// it in libzavborva.so. Static links (the test programs) may still pick this
// one from libzav_host.a, so delete this file once the real handler exists.
#include "host/host_services.h"
#include "host/module_entry.h"

namespace {
// Host catalogue message "procedure step not built yet".
constexpr std::int32_t HOST_MSG_STEP_NOT_BUILT = 901;
}  // namespace

extern "C" __attribute__((weak)) void borva_main(void*, void*, void*, void*) {
  host_log_message(zav::CATALOG_HOST, HOST_MSG_STEP_NOT_BUILT);
  host_end_step(zav::RC_OK, 0);
}
