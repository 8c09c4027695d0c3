// Whether the modelling library levelizes with worker threads: the test
// switches "_testthread" and "_testthread<routine>" (step symbols) and the
// host's system options THREADS and CPUCOUNT.
#pragma once

#include <cstdint>

namespace zav {

// -1 when no switch is set, 0 threading off, 1 on. The routine's own switch
// ("_testthread" followed by the routine name), when set, combines with the
// general one by taking the larger value.
std::int32_t read_testthread_setting(const char* routine, std::int32_t routine_length);

// threads = THREADS is nonzero; cpucount = CPUCOUNT truncated. An option the
// host cannot deliver is an internal error that ends the step (1012).
void read_thread_options(std::uint8_t* threads, std::int32_t* cpucount);

// The machine's CPU count from the kernel property "host.cpucount"; 1 when
// it cannot be read or is 0.
std::int32_t read_host_cpucount();

}  // namespace zav
