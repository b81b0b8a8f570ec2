// shown_name_test.cpp: names from outside as the tool's texts show them: printable characters
// as they are, every control and every byte that is no UTF-8 as \xHH.
#include "console/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* what;
  std::string name;
  std::string shown;
};

const Case kCases[] = {
    {"plain ASCII, a backslash, a Windows path", "C:\\nestmate\\data 1.dat", "C:\\nestmate\\data 1.dat"},
    {"letters in UTF-8, two to four bytes", "Donn\xc3\xa9" "es-\xe6\x97\xa5-\xf0\x9f\x98\x80", "Donn\xc3\xa9" "es-\xe6\x97\xa5-\xf0\x9f\x98\x80"},
    {"the first printable code point past ASCII", "\xc2\xa0", "\xc2\xa0"},
    {"C0 controls, Esc, DEL", std::string("a\0b", 3) + "\t\r\n\x1b[2J\x7f", "a\\x00b\\x09\\x0D\\x0A\\x1B[2J\\x7F"},
    {"C1 controls as bytes and in UTF-8", "\x9b" "31m\x9d\xc2\x9b\xc2\x9f", "\\x9B31m\\x9D\\xC2\\x9B\\xC2\\x9F"},
    {"Latin-1 bytes", "caf\xe9 \xff", "caf\\xE9 \\xFF"},
    {"a lead cut short, at the end and before ASCII", "\xe6\x97" "x\xc3", "\\xE6\\x97x\\xC3"},
    {"overlong forms and a surrogate", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80", "\\xC0\\xAF\\xE0\\x80\\xAF\\xED\\xA0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
};

TEST(ShownName, EscapesEveryControlAndEveryByteThatIsNoUtf8) {
  for (const Case& c : kCases) EXPECT_EQ(ShownName(c.name), c.shown) << c.what;
}

}  // namespace
