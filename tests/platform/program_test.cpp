// Splitting program texts into steps and OPTIONS statements.
#include <gtest/gtest.h>

#include "host_api.h"

namespace {

using Kind = platform::ProgramItem::Kind;

// One text carries three steps so that each kind of step ending is met once: RUN, the next
// procedure name, and the end of the text.
TEST(SplitProgram, StepsEndAtRunTheNextProcedureOrTheEnd) {
  const platform::Program p = platform::split_program(
      "/* heading; with a semicolon */\n"
      "options validvarname=v7 debug='syn sem';\n"
      "Borva data=a alpha=0.1;\n"
      "  * a comment statement, up to its semicolon; var shown;\n"
      "  var x y;  /* trailing */\n"
      "run;\n"
      "BORVA data=b; title 'a;b';\n"
      "borva data=c;\n"
      "  var z;");
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  // The checks below index items up to 3, so a wrong count has to stop the test here.
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[0].kind, Kind::Options);
  ASSERT_EQ(p.items[0].options.size(), 2u);
  // Option names come back in upper case, while values keep their case and lose their quotes.
  EXPECT_EQ(p.items[0].options[0], (std::pair<std::string, std::string>{"VALIDVARNAME", "v7"}));
  EXPECT_EQ(p.items[0].options[1], (std::pair<std::string, std::string>{"DEBUG", "syn sem"}));
  EXPECT_EQ(p.items[1].kind, Kind::Step);
  EXPECT_EQ(p.items[1].procedure, "BORVA");
  EXPECT_EQ(p.items[1].line, 3);
  // Comments are blanked, line breaks kept.
  EXPECT_EQ(p.items[1].statements.find("comment"), std::string::npos);
  // The comment statement ends at its first semicolon, so this statement on the same line
  // survives.
  EXPECT_NE(p.items[1].statements.find("var shown;"), std::string::npos);
  EXPECT_EQ(p.items[1].statements.find("trailing"), std::string::npos);
  EXPECT_NE(p.items[1].statements.find("data=a alpha=0.1;"), std::string::npos);
  EXPECT_NE(p.items[1].statements.find("var x y;"), std::string::npos);
  EXPECT_EQ(p.items[1].statements.find("run"), std::string::npos);
  // The semicolon inside the quotes ends nothing, and the text runs from just after the procedure
  // name through the line break before the next one.
  EXPECT_EQ(p.items[2].statements, " data=b; title 'a;b';\n");
  EXPECT_EQ(p.items[3].statements, " data=c;\n  var z;");
  EXPECT_EQ(p.items[3].line, 8);
}

TEST(SplitProgram, UnreadableProgramsGiveErrors) {
  const char* bad[] = {
      "borva data=a; /* never closed",
      "options novalue;",
      "proc print; run;",
      "options a=b",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(platform::split_program(text).errors.empty()) << text;
  }
  // Blank text, a RUN with no step open and a closed comment are all accepted.
  EXPECT_TRUE(platform::split_program("  \n run; /* nothing */ ").errors.empty());
}

std::string blanks(const std::string& text) { return std::string(text.size(), ' '); }

// Quotes inside either comment form belong to the comment; comment marks
// and semicolons inside quotes belong to the string.
TEST(SplitProgram, QuotesInCommentsAndCommentsInQuotes) {
  struct Case {
    const char* text;
    std::size_t steps;
    std::string statements;  // of the last step
  };
  // The byte order mark in the last case is a literal of its own, since the b of borva would
  // otherwise be read as another digit of the hex escape.
  const Case cases[] = {
      {"* it's a comment;\nborva data=a; var y; run;", 1, " data=a; var y; "},
      {"/* don't */ borva data=a; run;", 1, " data=a; "},
      {"borva data=a; * it's inside a step; var y;", 1, " data=a; " + blanks("* it's inside a step;") + " var y;"},
      {"borva data=a; title 'a /* b'; var y; /* it's */ run;", 1,
       " data=a; title 'a /* b'; var y; " + blanks("/* it's */") + " "},
      {"borva data=a; title \"it's; here\"; run;", 1, " data=a; title \"it's; here\"; "},
      {"\xEF\xBB\xBF" "borva data=a; run;", 1, " data=a; "},
  };
  for (const Case& c : cases) {
    const platform::Program p = platform::split_program(c.text);
    ASSERT_TRUE(p.errors.empty()) << c.text << ": " << p.errors[0];
    // This also keeps back() below from being called on an empty list.
    ASSERT_EQ(p.items.size(), c.steps) << c.text;
    EXPECT_EQ(p.items.back().statements, c.statements) << c.text;
  }
}

// What is never closed is named by the line where it opens.
TEST(SplitProgram, UnclosedCommentsAndStringsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"borva data=a;\n title 'open;\n var y; run;", "line 2: the quoted string that starts with ' here is not closed"},
      {"borva data=a;\n\n var \"y;", "line 3: the quoted string that starts with \" here is not closed"},
      {"borva data=a; run;\n/* never\n closed", "line 2: the comment /* is not closed"},
      {"borva data=a; var y /* here\n", "line 1: the comment /* is not closed"},
      {"borva data=a; run;\n\n* no semicolon", "line 3: the comment statement * is not ended by ';'"},
      {"borva; title 'a\nb'; run;\nproc x;", "line 3: statement PROC does not belong to a procedure step"},
  };
  for (const Case& c : cases) {
    const platform::Program p = platform::split_program(c.text);
    ASSERT_FALSE(p.errors.empty()) << c.text;
    // Only the first error is compared, word for word, so later ones may follow it unnoticed.
    EXPECT_EQ(p.errors[0], c.error) << c.text;
  }
}

}  // namespace
