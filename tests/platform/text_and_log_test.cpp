// Text handles, the host formatter, catalogue substitution by signature and
// the log and buffer services, reached through the module's stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "data/session.h"

namespace {

using step_test::log_has;
using step_test::run_as_step;

std::string text(zav::TextHandle h) { return platform::text_or_empty(h); }

TEST(TextHandles, FromCharactersCountedOrTerminated) {
  platform::bind_module(&mcn_main, nullptr);
  // A counted name at the very end of its block: no terminator is read.
  std::unique_ptr<char[]> name(new char[6]);
  std::memcpy(name.get(), "Mean  ", 6);
  EXPECT_EQ(text(host_text_from_chars(name.get(), 4)), "Mean");
  EXPECT_EQ(text(host_text_from_chars(name.get(), 6)), "Mean  ");
  EXPECT_EQ(text(host_text_from_chars(name.get(), 0)), "");
  EXPECT_EQ(text(host_text_from_chars("Statistics", -1)), "Statistics");
  EXPECT_EQ(platform::text_of(0), nullptr);
  EXPECT_EQ(platform::text_of(12345), nullptr);
}

TEST(TextHandles, FormatDirectives) {
  platform::bind_module(&mcn_main, nullptr);
  const zav::TextHandle product = host_text_from_chars("Quor.Borva", -1);
  std::unique_ptr<char[]> name(new char[5]);
  std::memcpy(name.get(), "xyzzy", 5);
  struct Case {
    zav::TextHandle got;
    std::string expected;
  };
  const Case cases[] = {
      {host_text_format("%k.%*s", -1, product, 3, name.get()), "Quor.Borva.xyz"},
      {host_text_format("CIMainMean%d", -1, 2), "CIMainMean2"},
      {host_text_format("Y%d and more", 3, 7), "Y7"},  // the format length counts
      {host_text_format("%5.2f|%-4d|%s|100%%", -1, 3.14159, 42, "ok"), " 3.14|42  |ok|100%"},
      {host_text_format("%k", -1, zav::TextHandle{0}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.expected);
}

// One handle per distinct text, however many texts the run makes (the
// table of made texts grows several times here) and whichever bytes they
// differ in: texts of every length up to three words that differ only in
// their first, middle or last byte, or only in their length, each keep a
// handle of their own, and asking again gives the same handle back.
TEST(TextHandles, EveryDistinctTextKeepsItsOwnHandle) {
  platform::bind_module(&mcn_main, nullptr);
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string base(length, 'a');
    texts.push_back(base);
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      std::string changed = base;
      changed[at] = 'b';
      texts.push_back(changed);
    }
    texts.push_back(std::string(length, ' '));  // blanks of each length
  }
  for (int k = 0; k < 5000; ++k) texts.push_back("_YVAL" + std::to_string(k));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::vector<zav::TextHandle> handles;
  for (const std::string& t : texts)
    handles.push_back(host_text_from_chars(t.data(), static_cast<std::int32_t>(t.size())));
  std::vector<zav::TextHandle> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two texts share a handle";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    ASSERT_EQ(text(handles[k]), texts[k]);
    // Again, counted and terminated, and through the formatter.
    ASSERT_EQ(host_text_from_chars(texts[k].data(), static_cast<std::int32_t>(texts[k].size())), handles[k]);
    ASSERT_EQ(host_text_from_chars(texts[k].c_str(), -1), handles[k]);
    ASSERT_EQ(host_text_format("%k", -1, handles[k]), handles[k]);
  }
}

std::string format_with(const platform::CatalogMessage& m, ...) {
  va_list args;
  va_start(args, m);
  std::string s = platform::format_catalog_message(m, args);
  va_end(args);
  return s;
}

TEST(Catalogues, ArgumentsAreReadBySignature) {
  platform::bind_module(&mcn_main, nullptr);
  const platform::CatalogMessage m{1, 2, platform::Severity::Note, "ndik", "%1: %2 at %3 (%4); again %1", "t"};
  const zav::TextHandle k = host_text_from_chars("kept", -1);
  EXPECT_EQ(format_with(m, 4, "Meanxxxx", 0.05, 17, k), "Mean: 0.05 at 17 (kept); again Mean");
  const platform::CatalogMessage s{1, 3, platform::Severity::Note, "s", "%1!", "t"};
  EXPECT_EQ(format_with(s, "terminated"), "terminated!");
}

TEST(Catalogues, EmbeddedFilesParseCleanlyAndHoldTheHostMessages) {
  EXPECT_TRUE(platform::catalogs().errors.empty());
  for (std::int32_t n : {platform::HOST_MSG_BIND_FAILED,
                         platform::HOST_MSG_UNFILLED_SERVICE, platform::HOST_MSG_FP_TRAP,
                         platform::HOST_MSG_LEFTOVER_BLOCK, platform::HOST_MSG_LEFTOVER_POOL,
                         platform::HOST_MSG_BAD_FREE, platform::HOST_MSG_UNKNOWN_MESSAGE,
                         platform::HOST_MSG_INTERNAL_ERROR, platform::HOST_MSG_STATUS,
                         platform::HOST_MSG_HANDLER_RETURNED, platform::HOST_MSG_LEFTOVER_OBJECT,
                         platform::HOST_MSG_NO_BUILTIN, platform::HOST_MSG_STEP_CODE}) {
    EXPECT_NE(platform::find_message(zav::CATALOG_HOST, n), nullptr) << n;
  }
}

TEST(Catalogues, ConflictingDuplicatesAndBadLinesAreErrors) {
  const platform::CatalogSet set = platform::parse_catalogs({
      {"a.tsv", "# comment\n181\t46\tERROR\t-\tNo pair.\n181\t47\tNOTE\tn\tVariable %1.\n"},
      {"b.tsv", "181\t46\tERROR\t-\tNo pair.\n"          // same text: fine
                "181\t47\tNOTE\tn\tOther %1.\n"          // differs: error
                "181\t48\tLOUD\t-\tx\n"                  // bad severity
                "181\t49\tNOTE\t-\tUses %1.\n"           // placeholder without argument
                "181\t50\tNOTE\tq\tx\n"                  // bad argument kind
                "18x\t51\tNOTE\t-\tx\n"},                // bad number
  });
  EXPECT_EQ(set.messages.size(), 2u);
  ASSERT_EQ(set.errors.size(), 5u);
  EXPECT_NE(set.errors[0].find("b.tsv:2"), std::string::npos);
  EXPECT_NE(set.errors[0].find("a.tsv"), std::string::npos);
}

TEST(Log, MessagesStatusesAndLinesAreRecordedWithSeverities) {
  const platform::StepResult r = run_as_step([] {
    host_log_message(zav::CATALOG_HOST, platform::HOST_MSG_UNFILLED_SERVICE, "host_x", 1, 2);
    host_log_message(zav::CATALOG_PROCEDURE, 99999);  // not in any catalogue
    host_log_status(0, zav::STATUS_NO_METHOD);
    host_log_printf("free %*s line %d", 3, "textual", 5);
    host_internal_error("ztrebld: invalid compare");
    host_log_put_repeated(0, "-", 1, 5, 0);
    host_log_put_integer(0, 42, -5, 0);
    host_log_end_line(0);
    host_end_step(0, 0);
  });
  ASSERT_EQ(r.log.size(), 6u);
  EXPECT_EQ(r.log[0].severity, platform::Severity::Error);
  EXPECT_EQ(r.log[0].text, "Host service host_x (vector 1, slot 2) is not available in this host; the step was stopped.");
  EXPECT_EQ(r.log[1].severity, platform::Severity::Error);
  EXPECT_NE(r.log[1].text.find("99999"), std::string::npos);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_STATUS, "-2147450879"));
  EXPECT_EQ(r.log[3].text, "free tex line 5");
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_INTERNAL_ERROR, "ztrebld: invalid compare"));
  EXPECT_EQ(r.log[5].text, "-----   42");
}

// Messages logged inside a BY group carry the group, those before the first
// group and after the last do not; an ERROR of a group names it in the echo
// (outside bytes escaped, so that a value cannot start a log line of its
// own), while its recorded text stays the message's. The same holds for
// the ERRORs that stop the step inside a group: a trap and memory running out.
TEST(Log, MessagesOfABYGroupCarryItAndItsErrorsNameIt) {
  step_test::StepOptions options;
  options.datasets = {{"D", "g,y\n\"a\nb\",1\nc,2\nc,3\n"}};
  struct Case {
    const char* what;
    std::function<void()> fail;  // in the second group
    std::int32_t number;         // of the host's ERROR, 0: the procedure's SUMMARY_MISSING_STATISTIC
  };
  const Case cases[] = {
      {"a group's ERROR, the step goes on", [] { host_log_message(zav::CATALOG_PROCEDURE, 31); }, 0},
      {"a trap ends the step", [] { volatile double zero = 0.0, sink = 1.0 / zero; (void)sink; },
       platform::HOST_MSG_FP_TRAP},
      {"memory runs out", [] { throw std::bad_alloc(); }, platform::HOST_MSG_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::set_log_echo(true);
    testing::internal::CaptureStderr();
    const platform::StepResult r = run_as_step(
        [&] {
          zav::DatasetHandle* ds = platform::data::open_for_step("d");
          ASSERT_TRUE(platform::data::set_by_groups(ds, {{0, false}}, false));
          host_log_message(zav::CATALOG_PROCEDURE, 30);  // a WARNING of the statements
          for (int group = 1; host_next_by_group(ds) > 0; ++group) {
            host_log_message(zav::CATALOG_PROCEDURE, 21);  // a NOTE of the group
            if (group == 2) c.fail();
          }
          host_log_message(zav::CATALOG_PROCEDURE, 30);
          host_end_step(0, 0);
        },
        options);
    const std::string echo = testing::internal::GetCapturedStderr();
    platform::set_log_echo(false);
    auto group_of = [](const platform::LogEntry& e) {
      std::string line;
      for (const platform::data::ByValue& b : e.by) line += b.name + "=" + b.formatted;
      return line;
    };
    std::vector<std::string> seen;
    for (const platform::LogEntry& e : r.log)
      if (e.catalog == zav::CATALOG_PROCEDURE || e.severity == platform::Severity::Error)
        seen.push_back(std::to_string(e.number) + " " + group_of(e));
    const std::string error = std::to_string(c.number ? c.number : 31) + " g=c";
    std::vector<std::string> expected = {"30 ", "21 g=a\nb", "21 g=c", error};
    if (!c.number) expected.push_back("30 ");
    EXPECT_EQ(seen, expected);
    const std::string error_text = c.number ? platform::message_text(zav::CATALOG_HOST, c.number).substr(0, 20)
                                            : platform::message_text(zav::CATALOG_PROCEDURE, 31);
    EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(),
                            [&](const platform::LogEntry& e) { return e.text.find("BY group g=") != std::string::npos; }),
              0);
    const std::size_t at = echo.find("ERROR: " + error_text);
    ASSERT_NE(at, std::string::npos) << echo;
    const std::string echoed = echo.substr(at, echo.find('\n', at) - at);
    EXPECT_TRUE(echoed.ends_with(". (BY group g=c)")) << echoed;
    EXPECT_EQ(echo.find("(BY group g=a"), std::string::npos) << echo;  // only ERRORs name the group
    EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), static_cast<long>(r.log.size()));
  }
  // A group's ERROR with a value that holds a line end: shown escaped.
  testing::internal::CaptureStderr();
  platform::set_log_echo(true);
  run_as_step(
      [] {
        zav::DatasetHandle* ds = platform::data::open_for_step("d");
        platform::data::set_by_groups(ds, {{0, false}}, false);
        host_next_by_group(ds);
        host_log_message(zav::CATALOG_PROCEDURE, 31);
        host_end_step(0, 0);
      },
      options);
  platform::set_log_echo(false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("analysed. (BY group g=a\\x0Ab)\n"), std::string::npos);
}

TEST(Log, BufferServicesStayWithinTheirBuffers) {
  platform::bind_module(&mcn_main, nullptr);
  std::unique_ptr<char[]> small(new char[8]);
  EXPECT_EQ(host_format_to_buffer(small.get(), 8, "Y%d-%s", 12345, "abcdef"), 7);
  EXPECT_STREQ(small.get(), "Y12345-");
  std::memset(small.get(), ' ', 8);
  const std::int32_t n = host_message_to_buffer(small.get(), 8, zav::CATALOG_HOST, platform::HOST_MSG_BIND_FAILED);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(std::string(small.get(), 8), "A module");
}

TEST(Settings, OptionsReachTheSettingAndOptionServices) {
  platform::bind_module(&mcn_main, nullptr);
  platform::set_option("debug", "syn sem");
  platform::set_option("CPUCOUNT", "4");
  std::int32_t length = -1;
  EXPECT_STREQ(host_get_setting("DEBUG", &length), "syn sem");
  EXPECT_EQ(length, 7);
  EXPECT_EQ(host_get_setting("NOSUCH", &length), nullptr);
  double v = 0;
  EXPECT_EQ(host_get_option_number("CPUCOUNT", 8, 0, 0, 0, &v, 0, 0), 0);
  EXPECT_EQ(v, 4.0);
  EXPECT_NE(host_get_option_number("DEBUG", 5, 0, 0, 0, &v, 0, 0), 0);
  platform::clear_options();
}

}  // namespace
