// The module's message identifiers against the host's catalogues: every
// generated identifier names a catalogue message with the argument kinds
// its type declares, every read code names a message without arguments, a
// send with the wrong arguments does not compile, and no module source
// reaches the message services except through the typed sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/message_id.h"
#include "host_api.h"
#include "module_messages.h"
#include "procedure/read_observations.h"
#include "procedure/record_statistics.h"

using namespace zav;

namespace {

namespace fs = std::filesystem;
using zav::message_detail::kMatches;
using zav::message_detail::PassedTuple;

// The kinds a send accepts: exact widths, and a name as length and text.
static_assert(kMatches<PassedTuple<>>);
static_assert(kMatches<PassedTuple<'i', 'i'>, int32_t, int32_t>);
static_assert(kMatches<PassedTuple<'n'>, int32_t, char*>);
static_assert(kMatches<PassedTuple<'n', 'n'>, int32_t, const char*, int32_t, const char*>);
static_assert(kMatches<PassedTuple<'d'>, double>);
static_assert(!kMatches<PassedTuple<'i'>>);                          // too few
static_assert(!kMatches<PassedTuple<>, int32_t>);                    // too many
static_assert(!kMatches<PassedTuple<'i'>, double>);                  // a double for an int32
static_assert(!kMatches<PassedTuple<'d'>, int32_t>);                 // an int32 for a double
static_assert(!kMatches<PassedTuple<'n'>, int16_t, const char*>);    // a short length
static_assert(!kMatches<PassedTuple<'n'>, const char*, int32_t>);    // swapped
static_assert(!kMatches<PassedTuple<'i'>, int64_t>);                 // a wide integer

TEST(ModuleMessages, EveryIdentifierIsACatalogueMessageWithItsKinds) {
  EXPECT_TRUE(platform::catalogs().errors.empty()) << platform::catalogs().errors.front();
  ASSERT_GT(std::size(msg::kAllMessages), 90u);
  for (const zav::MessageEntry& m : msg::kAllMessages) {
    const platform::CatalogMessage* found = platform::find_message(m.catalog, m.number);
    ASSERT_NE(found, nullptr) << m.name;
    EXPECT_EQ(found->args, m.kinds) << m.name;
  }
  EXPECT_EQ(msg::ZERO_VARIANCE.catalog, zav::CATALOG_PROCEDURE);
  EXPECT_EQ(msg::BIND_FAILED.catalog, zav::CATALOG_HOST);
  EXPECT_EQ(msg::PLOTS_NEED_GRAPHICS.catalog, zav::CATALOG_SHARED);
}

TEST(ModuleMessages, EveryReadCodeLogsAMessageWithItsArguments) {
  // The argument kinds log_read_failure passes for each read code: the
  // analysis that failed, the CLASS variable and its levels, what the step
  // calls the group ("this BY group" or "the data") and what no observation
  // had.
  struct Code {
    int32_t code;
    const char* kinds;
  };
  for (const Code& c : {Code{READ_OVERFLOW, "n"}, Code{READ_UNDERFLOW, "n"}, Code{READ_THIRD_CLASS_LEVEL, "nnnn"},
                        Code{READ_NO_OBSERVATIONS, "s"}, Code{READ_ONE_CLASS_LEVEL, "nns"}, Code{READ_NONE_PASSED, "s"},
                        Code{READ_NONE_PASSED_FREQ_WEIGHT, "ss"}, Code{READ_SAME_TREATMENTS, ""},
                        Code{READ_BAD_SEQUENCE, ""}, Code{READ_CROSSOVER_NONE_PASSED, "s"},
                        Code{READ_CROSSOVER_NONE_PASSED_FREQ_WEIGHT, "ss"}}) {
    const zav::MessageId<> id = read_failure_message(c.code);
    const platform::CatalogMessage* found = platform::find_message(id.catalog, id.number);
    ASSERT_NE(found, nullptr) << c.code;
    EXPECT_EQ(found->args, c.kinds) << c.code;
  }
}

// Everything below src/ that calls a message service by hand, outside the
// typed sends.
TEST(ModuleMessages, NoSourceSendsAMessageByNumber) {
  const char* env = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  ASSERT_NE(env, nullptr);
  const std::regex raw_send(R"(\bhost_(log_message|text_from_message_args|text_from_message|message_to_buffer)\s*\()");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(env) / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string rel = fs::relative(entry.path(), env).generic_string();
    if (rel == "src/host/message_id.h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    ++files;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), raw_send); it != std::sregex_iterator(); ++it) {
      ADD_FAILURE() << rel << " calls host_" << (*it)[1] << " directly";
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
