// Splitting program texts into steps and OPTIONS statements.
#include <gtest/gtest.h>

#include "host_api.h"

namespace {

using Kind = platform::ProgramItem::Kind;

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
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[0].kind, Kind::Options);
  ASSERT_EQ(p.items[0].options.size(), 2u);
  EXPECT_EQ(p.items[0].options[0], (std::pair<std::string, std::string>{"VALIDVARNAME", "v7"}));
  EXPECT_EQ(p.items[0].options[1], (std::pair<std::string, std::string>{"DEBUG", "syn sem"}));
  EXPECT_EQ(p.items[1].kind, Kind::Step);
  EXPECT_EQ(p.items[1].procedure, "BORVA");
  EXPECT_EQ(p.items[1].line, 3);
  // Comments are blanked, line breaks kept.
  EXPECT_EQ(p.items[1].statements.find("comment"), std::string::npos);
  EXPECT_NE(p.items[1].statements.find("var shown;"), std::string::npos);
  EXPECT_EQ(p.items[1].statements.find("trailing"), std::string::npos);
  EXPECT_NE(p.items[1].statements.find("data=a alpha=0.1;"), std::string::npos);
  EXPECT_NE(p.items[1].statements.find("var x y;"), std::string::npos);
  EXPECT_EQ(p.items[1].statements.find("run"), std::string::npos);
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
  EXPECT_TRUE(platform::split_program("  \n run; /* nothing */ ").errors.empty());
}

}  // namespace
