// console_description_test.cpp: the Windows console's built-in description: each of its
// parameterised strings as the console is sent it.
#include "platform/windows/console_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expansion {
  const char* name;
  std::string cap;
  // Positions count from 0 here and from 1 in the sequence sent, so cup with 4 and 9 gives 5;10;
  // counts such as indn's 3 go out unchanged. A string that takes one parameter gets 0 as p2.
  int p1, p2;
  std::string want;
};

TEST(WindowsConsoleDescription, ItsStringsExpandToTheSequencesTheConsoleReads) {
  const platform::TerminalCaps c = platform::WindowsConsoleCaps();
  // name                       string   p1  p2  sent
  const Expansion cases[] = {
      {"cursor to row 5 column 10", c.cup, 4, 9, "\x1b[5;10H"},
      {"scroll region rows 1-24", c.csr, 0, 23, "\x1b[1;24r"},
      {"dark foreground", c.setaf, 3, 0, "\x1b[33m"},
      {"first bright foreground", c.setaf, 8, 0, "\x1b[90m"},
      {"bright yellow", c.setaf, 11, 0, "\x1b[93m"},
      {"background", c.setab, 4, 0, "\x1b[44m"},
      {"underline cursor", c.ss, 4, 0, "\x1b[4 q"},
      {"column 1", c.hpa, 0, 0, "\x1b[1G"},
      {"row 25", c.vpa, 24, 0, "\x1b[25d"},
      {"scroll up 3", c.indn, 3, 0, "\x1b[3S"},
      {"right 12", c.cuf, 12, 0, "\x1b[12C"},
  };
  // A mismatch doesn't stop the loop, so one run reports every wrong string, each by its row's
  // name.
  for (const Expansion& e : cases) EXPECT_EQ(platform::Expand(e.cap, e.p1, e.p2), e.want) << e.name;
  // The colour rows cover both halves of this range: setaf 3 gives 33, while from 8 up the codes
  // restart at 90, so 11 gives 93.
  EXPECT_EQ(c.colors, 16);
  EXPECT_TRUE(c.keys.empty()) << "keys come as key events, never as strings";
}

}  // namespace
