// parameterised_test.cpp: terminfo's parameterised strings expanded by the portable
// interpreter: the strings real descriptions use (nested conditionals, arithmetic, characters),
// each operator and format, and the corner cases where terminfo's own rules decide (an empty
// stack, a string that names no parameter, %c of 0). That it gives the bytes terminfo's own
// tparm gives for every installed description is the POSIX terminfo test's.
#include "platform/terminal/parameterised.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One table row: ExpectExpansions hands cap and params to the expander and compares the bytes that
// come back with want, while name appears just in failure messages. To cover another rule, add a
// row to the table whose theme fits.
struct Expansion {
  const char* name;
  // Built from a plain literal, so a zero byte inside it would cut the string short.
  std::string cap;
  // In order from %p1: element 0 is %p1, element 1 is %p2. The list may be shorter than what cap
  // reads, and the missing ones count as 0.
  std::vector<int> params;
  std::string want;
};

// EXPECT_EQ does not stop the loop, so one run reports every failing row. They all fail at this
// same source line, which is why the name is streamed.
void ExpectExpansions(std::initializer_list<Expansion> cases) {
  for (const Expansion& e : cases) EXPECT_EQ(platform::ExpandParameterised(e.cap, e.params), e.want) << e.name;
}

TEST(Parameterised, TheStringsOfRealDescriptions) {
  // Three ranges in one else-if chain closed by a single %;. Below 8 the colour follows a 3 (2
  // gives 32), from 8 to 15 the colour less 8 follows a 9 (12 gives 94), and from 16 on it is sent
  // whole after 38;5;.
  const std::string setaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  // name                                          string                       parameters  result
  ExpectExpansions({
      {"xterm's 256-colour setaf, low", setaf256, {2}, "\x1b[32m"},
      {"... middle", setaf256, {12}, "\x1b[94m"},
      {"... high", setaf256, {200}, "\x1b[38;5;200m"},
      {"repeat: a character and a count less one", "%p1%c\x1b[%p2%{1}%-%db", {'x', 5}, "x\x1b[4b"},
      {"nested conditional, inner false", "%?%p1%t<%?%p2%tB%eb%;>%eN%;", {1, 0}, "<b>"},
      {"nested conditional, outer false", "%?%p1%t<%?%p2%tB%eb%;>%eN%;", {0, 1}, "N"},
      {"a character constant and %%", "%'A'%p1%+%c%%", {2}, "C%"},
      {"multiply, divide, modulo", "%p1%{3}%*%d,%p1%{4}%/%d,%p1%{4}%m%d", {10}, "30,2,2"},
      {"not, and, or", "%p1%!%d%p1%p2%A%d%p1%p2%O%d", {0, 1}, "101"},
      {"%i on both parameters", "%i%p1%d;%p2%d", {0, 0}, "1;1"},
      {"cup with %i", "\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
      {"a cursor address in characters offset by a blank", "\x1b=%p1%' '%+%c%p2%' '%+%c", {3, 10}, "\x1b=#*"},
      {"no string, no bytes", "", {1, 2}, ""},
  });
}

// For two-operand operators the value pushed last is the right-hand one: with {7, 3} the minus
// gives 4, and in the variables row Z (10) is pushed before a (3), giving 7.
TEST(Parameterised, EachOperatorAndFormat) {
  // name                                   string                         parameters  result
  ExpectExpansions({
      {"all nine parameters", "%p9%d%p8%d%p7%d%p6%d%p5%d%p4%d%p3%d%p2%d%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "987654321"},
      {"parameters not given count as 0", "%p3%d", {1}, "0"},
      {"%p0 pushes nothing", "%p0%p1%d", {5}, "5"},
      {"octal and hexadecimal", "%p1%o %p1%x %p1%X", {255}, "377 ff FF"},
      {"width and zeros", "%p1%3d|%p1%03d|%p1%.2d", {7}, "  7|007|07"},
      {"a minus after ':' is a flag", "%p1%:-4d|", {7}, "7   |"},
      {"... without it the operator", "%p1%p2%-%d", {7, 3}, "4"},
      {"the alternate form", "%p1%#x %p1%#o", {8}, "0x8 010"},
      {"a blank flag", "%p1% d", {7}, " 7"},
      {"a width beyond 10000 drops the flags", "%p1%10001d", {7}, "7"},
      {"dynamic and static variables", "%p1%Pa%p2%PZ%gZ%ga%-%d", {3, 10}, "7"},
      {"variables not set read 0", "%gq%d", {}, "0"},
      {"bit operators", "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%~%d", {12, 10}, "8 14 6 -13"},
      {"comparisons", "%p1%p2%<%d%p1%p2%>%d%p1%p2%=%d", {2, 3}, "100"},
      {"a constant of many digits", "%{1000}%p1%+%d", {24}, "1024"},
      {"else-if", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
      {"... the last else", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {5}, "other"},
      {"%i adds once per string", "%i%i%p1%d", {0}, "1"},
  });
}

// With no %p, {4, 9} prints as 4;9, but once %i is present the expected order turns round: 10;5,
// the second parameter's raised value first. In the overflow row the 21st push is lost, so the two
// pops give 20 and then 19, printed together as 2019.
TEST(Parameterised, TheCornersTerminfoDecides) {
  // name                                                string         parameters  result
  ExpectExpansions({
      {"an empty stack pops 0", "%d%+%d", {}, "00"},
      {"division and modulo by 0 give 0", "%p1%{0}%/%d%p1%{0}%m%d", {9}, "00"},
      {"%c of 0 sends byte 128", "%p1%c", {0}, "\x80"},
      {"%c of 256 is byte 0, which ends the string", "a%p1%cb", {256}, "a"},
      {"%s and %l of a number: the empty text", "[%p1%3s][%p1%l%d]", {5}, "[   ][0]"},
      {"a string without %p pops its parameters, the first on top", "\x1b[%d;%dH", {4, 9}, "\x1b[4;9H"},
      {"... and %i then adds to the stack's two lowest entries", "\x1b[%i%d;%dH", {4, 9}, "\x1b[10;5H"},
      {"... at most two", "%d %d %d", {1, 2, 3}, "1 2 0"},
      {"a push beyond the 20th is dropped", "%{1}%{2}%{3}%{4}%{5}%{6}%{7}%{8}%{9}%{10}%{11}%{12}%{13}%{14}%{15}%{16}%{17}%{18}%{19}%{20}%{21}%d%d",
       {}, "2019"},
      {"an unknown operator is nothing", "a%zb", {}, "ab"},
      {"a string ending in a '%'", "ab%", {}, "ab"},
      {"a conditional without its end", "%?%p1%tyes", {0}, ""},
  });
}

// Expand takes its parameters as plain arguments, and the second may be left out.
TEST(Parameterised, TheTwoParameterFormOfTheRenderer) {
  // Rows counted from 0 go in and %i makes them count from 1: 0 and 23 become 1;24.
  EXPECT_EQ(platform::Expand("\x1b[%i%p1%d;%p2%dr", 0, 23), "\x1b[1;24r");
  EXPECT_EQ(platform::Expand("\x1b[%p1%dS", 3), "\x1b[3S");
  EXPECT_EQ(platform::Expand("", 1, 2), "");
}

}  // namespace
