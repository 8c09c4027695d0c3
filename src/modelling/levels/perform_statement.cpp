// Thread settings from a PERFORM statement (see perform_statement.h).
#include "modelling/levels/perform_statement.h"

#include <cmath>
#include <cstring>

#include "host/message_id.h"
#include "module_messages.h"
#include "modelling/levels/thread_settings.h"

namespace zav {

// Walks the statement list once, so the last entry whose name begins with PERFORM wins, then lays
// its bits over the THREADS and CPUCOUNT options read before it. Without such a statement the
// options stand and the five flags stay 0 from the memset.
void read_perform_statement(const PerformStatement* list, ThreadSettings* s) {
  std::memset(s, 0, sizeof *s);
  std::int32_t count = 0;
  for (const PerformStatement* st = list; st; st = st->next) {
    if (st->name && std::strncmp(st->name, "PERFORM", 7) == 0) {
      s->statement = st;
      ++count;
    }
  }
  if (count > 1) log_message(msg::PERFORM_REPEATED);
  s->machine_cpu_count = read_host_cpucount();
  read_thread_options(&s->threads, &s->cpu_count);
  const PerformStatement* st = s->statement;
  if (!st) return;
  if (st->flags & PERFORM_THREADS_ON) s->threads = 1;
  if (st->flags & PERFORM_THREADS_OFF) s->threads = 0;
  s->flag[0] = s->flag[2] = (st->flags & PERFORM_FLAG_1_AND_3) ? 1 : 0;
  s->flag[1] = (st->flags2 & PERFORM2_FLAG_2) ? 1 : 0;
  // Has to follow the assignment that sets flags 1 and 3 together: flags 0x03 end with flag[0] 1
  // and flag[2] 0.
  if (st->flags & PERFORM_CLEAR_FLAG_3) s->flag[2] = 0;
  s->flag[3] = (st->flags2 & PERFORM2_FLAG_4) ? 1 : 0;
  s->flag[4] = (st->flags2 & PERFORM2_FLAG_5) ? 1 : 0;
  // The first bit that matches decides. A given number counts only when none is set, cut toward
  // zero (3.9 gives 3); without a finite one the CPUCOUNT option stays.
  if (st->flags & PERFORM_CPUCOUNT_1) {
    s->cpu_count = 1;
  } else if (st->flags & PERFORM_CPUCOUNT_1024) {
    s->cpu_count = 1024;
  } else if (st->flags & PERFORM_CPUCOUNT_ACTUAL) {
    s->cpu_count = s->machine_cpu_count;
  } else if (st->value && st->value->given && std::isfinite(st->value->value)) {
    s->cpu_count = static_cast<std::int32_t>(std::trunc(st->value->value));
  }
}

}  // namespace zav
