// The module's side of ZAV_ALWAYS and ZAV_NEVER (zav/verify.h): a broken
// check is logged through the host's message service as its ERROR 129/930
// (file, line, check), which marks the step to end with a system error; the
// module code that found it goes on by its safe way.
#include "host/message_id.h"
#include "module_messages.h"
#include "zav/verify.h"

void zav::module_check_failed(const char* check, const char* file, int line) {
  log_message(msg::CHECK_FAILED, file, static_cast<std::int32_t>(line), check);
}
