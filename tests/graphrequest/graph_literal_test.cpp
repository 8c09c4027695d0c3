// graph_literal remembers a literal's text by its address and characters:
// a name built in a work area gets the text of what the area holds now,
// never the one it held before (shorter, longer or changed in one byte), a
// literal too long to be remembered still gets its text, and a new text
// session (a new host binding) asks the host again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphrequest/graph_fixture.h"
#include "host_api.h"
#include "host/text_session.h"

using graph_test::run_with_request;
using graph_test::text_of;

namespace {

TEST(GraphLiteral, AWorkAreaGetsTheTextOfWhatItHoldsNow) {
  auto run = run_with_request([](GraphRequest*) {
    char area[64];
    // In this order: the same area holds each in turn, and the first again.
    const char* contents[] = {"_LCL1", "_LCL2", "_LCL", "_LCL12", "_UCL1", "",
                              "_A_NAME_OF_FIFTY_CHARACTERS_THAT_IS_NOT_REMEMBERED", "_LCL1"};
    for (const char* c : contents) {
      SCOPED_TRACE(c);
      std::strcpy(area, c);
      const zav::TextHandle first = graph_literal(area);
      EXPECT_EQ(text_of(first), c);
      EXPECT_EQ(graph_literal(area), first);  // asked again: the same text
    }
    // A literal of the program and a copy of it elsewhere: one text.
    static const char kName[] = "_VARNAME";
    std::strcpy(area, kName);
    EXPECT_EQ(graph_literal(area), graph_literal(kName));
  });
  EXPECT_TRUE(run.clean());
}

// The host's host_text_from_chars, counted.
using TextService = platform::service::host_text_from_chars;
TextService::Entry host_text_entry = nullptr;
int texts_asked = 0;
zav::TextHandle counting_text_entry(const char* chars, int32_t length) {
  ++texts_asked;
  return host_text_entry(chars, length);
}

// A literal is asked of the host once in a session; a new session (the
// module bound to a host again) asks again, so that no handle of another
// host is ever sent.
TEST(GraphLiteral, ALiteralIsAskedOnceInASessionAndAgainInTheNext) {
  auto run = run_with_request([](GraphRequest*) {
    static const char kName[] = "_SHORTXLAB";
    host_text_entry = platform::installed_entry<TextService>();
    platform::install_unguarded<TextService>(&counting_text_entry);
    texts_asked = 0;
    const zav::TextHandle first = graph_literal(kName);
    const int first_asked = texts_asked;
    EXPECT_EQ(graph_literal(kName), first);
    const int again_asked = texts_asked - first_asked;
    zav::new_text_session();
    EXPECT_EQ(text_of(graph_literal(kName)), "_SHORTXLAB");
    const int next_asked = texts_asked - first_asked - again_asked;
    platform::install_unguarded<TextService>(host_text_entry);
    EXPECT_EQ(again_asked, 0);
    EXPECT_EQ(next_asked, 1);
  });
  EXPECT_TRUE(run.clean());
}

}  // namespace
