// The host as a data services test finds it: the module bound, the log
// quiet and empty, the read options the host starts with; the step's data
// sets closed after each test. A test adds its data sets in its own SetUp
// after calling this one's.
#pragma once

#include <gtest/gtest.h>

#include "data/session.h"
#include "host_api.h"

extern "C" const char* mcn_main(zav::HostRoot* root, void* handle);

namespace zav_test {

class DataSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::bind_module(&mcn_main, nullptr);
    platform::set_log_echo(false);
    platform::take_session_log();
    platform::data::read_options() = platform::data::ReadOptions{};
  }
  void TearDown() override { platform::data::close_step_datasets(); }
};

}  // namespace zav_test
