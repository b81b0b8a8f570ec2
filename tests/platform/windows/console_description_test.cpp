// console_description_test.cpp: the Windows console's built-in description and the
// expansion of parameterised strings that stands in for terminfo there: each string as the
// console is sent it, and, where terminfo is at hand, the same answers as terminfo's own for
// the strings of real descriptions (nested conditionals, arithmetic, characters).
#include "platform/windows/console_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ExpandParameterised;

struct Expansion {
  const char* name;
  std::string cap;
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
  for (const Expansion& e : cases) EXPECT_EQ(ExpandParameterised(e.cap, e.p1, e.p2), e.want) << e.name;
  EXPECT_EQ(c.colors, 16);
  EXPECT_TRUE(c.keys.empty()) << "keys come as key events, never as strings";
}

TEST(WindowsConsoleDescription, TheLanguageAsTerminfoHasIt) {
  // name                        string                                           p1  p2  result
  const Expansion cases[] = {
      {"xterm's 256-colour setaf, low", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 2, 0, "\x1b[32m"},
      {"... middle", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 12, 0, "\x1b[94m"},
      {"... high", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 200, 0, "\x1b[38;5;200m"},
      {"repeat: a character and a count less one", "%p1%c\x1b[%p2%{1}%-%db", 'x', 5, "x\x1b[4b"},
      {"nested conditional, inner false", "%?%p1%t<%?%p2%tB%eb%;>%eN%;", 1, 0, "<b>"},
      {"nested conditional, outer false", "%?%p1%t<%?%p2%tB%eb%;>%eN%;", 0, 1, "N"},
      {"a character constant and %%", "%'A'%p1%+%c%%", 2, 0, "C%"},
      {"multiply, divide, modulo", "%p1%{3}%*%d,%p1%{4}%/%d,%p1%{4}%m%d", 10, 0, "30,2,2"},
      {"not, and, or", "%p1%!%d%p1%p2%A%d%p1%p2%O%d", 0, 1, "101"},
      {"%i on both parameters", "%i%p1%d;%p2%d", 0, 0, "1;1"},
      {"no string, no bytes", "", 1, 2, ""},
  };
  for (const Expansion& e : cases) {
    EXPECT_EQ(ExpandParameterised(e.cap, e.p1, e.p2), e.want) << e.name;
#ifndef _WIN32
    EXPECT_EQ(platform::Expand(e.cap, e.p1, e.p2), e.want) << e.name << " (terminfo's own)";
#endif
  }
}

}  // namespace
