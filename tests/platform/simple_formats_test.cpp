// The formats of column names and labels (%d, %i, %s, %k, %%, %*s, %.*s
// without flags or widths), which the host writes without snprintf, and the
// texts of catalogue messages, found by catalogue and number. Each format is
// checked against the C library's snprintf of the same format and values,
// through both services that format (a text handle and a caller's buffer).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/step_run.h"
#include "core/host_internal.h"
#include "host_api.h"

namespace {

std::string text_of_handle(zav::TextHandle h) { return platform::text_or_empty(h); }

std::string formatted_in_buffer(const char* format, int value) {
  char buffer[64];
  const int n = host_format_to_buffer(buffer, sizeof buffer, format, value);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

TEST(SimpleFormats, IntegersAsSnprintfWritesThem) {
  platform::bind_module(&mcn_main, nullptr);
  struct Case {
    const char* format;
    int value;
  };
  const Case cases[] = {
      {"Y%d", 1},          {"CIBandLCL%d", 10},    {"%d", 0},     {"%d", -7},
      {"%i", INT_MAX},     {"%d", INT_MIN},        {"%d%%", 95},  {"Obs%dNoMiss", 123456},
      {"%%d%d", 3},        {"", 5},                {"plain", 5},
  };
  for (const Case& c : cases) {
    char reference[64];
    std::snprintf(reference, sizeof reference, c.format, c.value);
    EXPECT_EQ(text_of_handle(host_text_format(c.format, -1, c.value)), reference) << c.format;
    EXPECT_EQ(formatted_in_buffer(c.format, c.value), reference) << c.format;
  }
}

TEST(SimpleFormats, TextsCountedTerminatedAndByHandle) {
  platform::bind_module(&mcn_main, nullptr);
  const zav::TextHandle label = host_text_from_chars("Lower Limit", -1);
  const char chars[] = {'a', 'b', 'c'};  // no terminator
  EXPECT_EQ(text_of_handle(host_text_format("%s of %s", -1, "Mean", "y")), "Mean of y");
  EXPECT_EQ(text_of_handle(host_text_format("[%s]", -1, static_cast<const char*>(nullptr))), "[]");
  EXPECT_EQ(text_of_handle(host_text_format("%k (%d)", -1, label, 2)), "Lower Limit (2)");
  EXPECT_EQ(text_of_handle(host_text_format("%*s|%.*s|%*s", -1, 2, chars, 3, chars, 0, chars)), "ab|abc|");
  EXPECT_EQ(text_of_handle(host_text_format("%.*s.", -1, -1, chars)), ".");
  // A text of %s stops where snprintf into a 512-byte buffer stops it.
  const std::string long_text(700, 'q');
  char reference[512];
  std::snprintf(reference, sizeof reference, "%s", long_text.c_str());
  EXPECT_EQ(text_of_handle(host_text_format("%s", -1, long_text.c_str())), reference);
  EXPECT_EQ(text_of_handle(host_text_format("%s", -1, long_text.c_str())).size(), 511u);
}

TEST(SimpleFormats, FloatingConversionsAreNoneOfThem) {
  struct Case {
    const char* format;
    bool floating;
  };
  const Case cases[] = {
      {"Y%d", false}, {"%k.%*s", false}, {"%%", false}, {"%5.2f", true},
      {"%g", true},   {"%3d", false},    {"%-4s", false}, {"%e%d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::formats_floating(c.format, -1), c.floating) << c.format;
}

TEST(MessageTexts, OneHandleForEveryAskOfAMessage) {
  platform::bind_module(&mcn_main, nullptr);
  const zav::TextHandle first = host_text_from_message(zav::CATALOG_HOST, platform::HOST_MSG_BIND_FAILED);
  const zav::TextHandle again = host_text_from_message(zav::CATALOG_HOST, platform::HOST_MSG_BIND_FAILED);
  EXPECT_EQ(first, again);
  EXPECT_EQ(text_of_handle(first), platform::find_message(zav::CATALOG_HOST, platform::HOST_MSG_BIND_FAILED)->text);
  // The same text asked for by its characters is the same handle.
  EXPECT_EQ(host_text_from_chars(text_of_handle(first).c_str(), -1), first);
  // A number no catalogue holds: a text that says so, the same each time.
  const zav::TextHandle unknown = host_text_from_message(zav::CATALOG_HOST, 987654);
  EXPECT_EQ(text_of_handle(unknown), "Message 987654 of catalogue " + std::to_string(zav::CATALOG_HOST) +
                               " is not in the host's catalogues.");
  EXPECT_EQ(host_text_from_message(zav::CATALOG_HOST, 987654), unknown);
}

}  // namespace
