// field_conversion_test.cpp: the number grammar and the text field rules, case by case.
#include "console/field_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/extended_real.h"

namespace {

// The terminator as a case writes it: "end", the character itself, or #code when unprintable.
std::string TerminatorName(int terminator) {
  if (terminator < 0) return "end";
  if (terminator > 32 && terminator < 127) return std::string(1, static_cast<char>(terminator));
  return "#" + std::to_string(terminator);
}

// The conversion as a case writes it: "VALUE TERMINATOR" or the failure's message. A single is
// written as the hex of its bits, so that every bit is checked.
std::string Describe(const NumberConversion& r, NumberTarget target) {
  if (r.failed) {
    if (r.failure == ErrorCode::Overflow) return "Overflow";
    if (r.failure == ErrorCode::TypeMismatch) return "Type mismatch";
    return "failure " + std::to_string(static_cast<int>(r.failure));
  }
  std::string value;
  if (target == NumberTarget::Whole32) {
    value = std::to_string(r.whole);
  } else {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", BitCast<uint32_t>(r.single));
    value = hex;
  }
  return value + " " + TerminatorName(r.terminator);
}

struct NumberCase {
  std::string field;
  std::string expected;
};

void CheckAll(const std::vector<NumberCase>& cases, NumberTarget target) {
  for (const NumberCase& c : cases) {
    EXPECT_EQ(Describe(NumberFromText(c.field, 0, target), target), c.expected) << "field [" << c.field << "]";
  }
}

TEST(NumberFromText, WholeNumberTarget) {
  CheckAll(
      {
          // field                 expected
          // Nothing that is a number gives 0.
          {"", "0 end"},
          {"   ", "0 end"},
          {"-", "0 end"},
          {"+", "0 end"},
          {".", "0 end"},
          {"E5", "0 end"},
          {"x", "0 X"},
          {"-0", "0 end"},
          // Blanks, tabs, line feeds and carriage returns inside a decimal number.
          {"2 5", "25 end"},
          {"- 7", "-7 end"},
          {"1 E 3", "1000 end"},
          {"\t\n 42", "42 end"},
          {"4\n2", "42 end"},
          {"4\r2", "42 end"},
          {"-\r5", "-5 end"},
          {"25\r", "25 end"},
          {"25\r x", "25 X"},
          {"2E- 2", "0 end"},
          {"1 . 5", "2 end"},
          // A carriage return is not skipped before the number has begun, nor after a suffix.
          {"\r5", "0 #13"},
          {"25%\r", "25 #13"},
          // Terminators.
          {"25x", "25 X"},
          {"25,3", "25 ,"},
          {"25 ,", "25 ,"},
          {"1+2", "1 +"},
          {"\x84", "0 #132"},
          // Points: a second one ends the number, unless no digit came before it.
          {"1.2.3", "1 ."},
          {"1..", "1 ."},
          {"..5", "0 5"},
          {". .", "0 end"},
          // Exponents.
          {"2.5E2", "250 end"},
          {"1D2", "100 end"},
          {"1d2", "100 end"},
          {"25e-1", "2 end"},
          {"1E+", "1 end"},
          {"1E-x", "1 X"},
          {"1E5E3", "100000 E"},
          {"1EE", "1 E"},
          {"1E-400", "0 end"},
          {"1E400", "Overflow"},
          {"1E99999999", "Overflow"},
          {"0E99999", "0 end"},
          // Rounding to a whole number, an exact half going to the even one.
          {"2.5", "2 end"},
          {"3.5", "4 end"},
          {"-2.5", "-2 end"},
          {"0.5", "0 end"},
          {"-0.5", "0 end"},
          {"1.5", "2 end"},
          {"-1.5", "-2 end"},
          {"252.4", "252 end"},
          // The 32-bit limits and their neighbours.
          {"2147483647", "2147483647 end"},
          {"-2147483648", "-2147483648 end"},
          {"2147483648", "Overflow"},
          {"-2147483649", "Overflow"},
          {"2147483647.49", "2147483647 end"},
          {"2147483647.5", "Overflow"},
          {"2147483646.5", "2147483646 end"},
          {"-2147483648.5", "-2147483648 end"},
          {"-2147483648.51", "Overflow"},
          {"2.147483647E9", "2147483647 end"},
          {"21474836470E-1", "2147483647 end"},
          {"0000000000000000000000000002147483647", "2147483647 end"},
          {"99999999999999999999999", "Overflow"},
          // Radix numbers and their 16-bit reading.
          {"&HFC", "252 end"},
          {"&hfc", "252 end"},
          {"&374", "252 end"},
          {"&O17", "15 end"},
          {"&o17", "15 end"},
          {"&17", "15 end"},
          {"&HFFFF", "-1 end"},
          {"&H8000", "-32768 end"},
          {"&H7FFF", "32767 end"},
          {"&H10000", "65536 end"},
          {"&HFFFF&", "65535 end"},
          {"&HFFFFFFFF", "-1 end"},
          {"&H7FFFFFFF", "2147483647 end"},
          {"&H80000000", "-2147483648 end"},
          {"&H000000000001", "1 end"},
          {"&H-1", "-1 end"},
          {"&H-FFFF", "-65535 end"},
          {"&H-8000", "-32768 end"},
          {"&-17", "-15 end"},
          {"&H", "0 end"},
          {"&", "0 end"},
          {"&H 5", "0 5"},
          {"&O8", "0 8"},
          {"&O78", "7 8"},
          {"&HG", "0 G"},
          {"&hzz", "0 Z"},
          {"& H1F", "0 H"},
          {"&H1F &", "31 &"},
          {"  &H1F x", "31 X"},
          // Digits past 32 bits are refused rather than cut.
          {"&H100000000", "Overflow"},
          {"&O77777777777", "Overflow"},
          // Type suffixes and their requirements.
          {"25!", "25 end"},
          {"25#", "25 end"},
          {"25%", "25 end"},
          {"25&", "25 end"},
          {"25 %", "25 end"},
          {"25%x", "25 X"},
          {"25%%", "25 %"},
          {"2.5!", "2 end"},
          {"2.5#", "2 end"},
          {"%", "0 end"},
          {"&&", "0 end"},
          {"32767%", "32767 end"},
          {"-32768%", "-32768 end"},
          {"32768%", "Type mismatch"},
          {"40000%", "Type mismatch"},
          {"-0%", "0 end"},
          {"-%", "Type mismatch"},
          {".%", "Type mismatch"},
          {"5.%", "Type mismatch"},
          {"1E2%", "Type mismatch"},
          {"2147483647&", "2147483647 end"},
          {"-2147483648&", "-2147483648 end"},
          {"2147483648&", "Type mismatch"},
          {"2.5&", "Type mismatch"},
          {"1E400%", "Type mismatch"},
          {"&HFFFF%", "-1 end"},
          {"&H-1%", "-1 end"},
          {"&H10000%", "Type mismatch"},
          {"&H7FFFFFFF&", "2147483647 end"},
          {"&HFFFFFFFF&", "Type mismatch"},
          {"&H-80000000&", "-2147483648 end"},
          {"&H-80000001&", "Type mismatch"},
          {"&HFFFF@", "-1 end"},
          {"&HFFFF!", "-1 end"},
          {"1.2345@", "1 end"},
          {"12345.6789@", "12346 end"},
          {"1.23456@", "Type mismatch"},
          {"1.50000@", "Type mismatch"},
          {"1E2@", "Type mismatch"},
          {"@", "0 end"},
      },
      NumberTarget::Whole32);
}

TEST(NumberFromText, SingleTarget) {
  CheckAll(
      {
          // field                        expected bits
          {"12.5", "41480000 end"},
          {"-2.5", "c0200000 end"},
          {"0.1", "3dcccccd end"},
          {"25x", "41c80000 X"},
          {"-0", "00000000 end"},
          {"-", "00000000 end"},
          {"-0.000", "00000000 end"},
          {"1E-50", "00000000 end"},
          {"-1E-50", "80000000 end"},
          {"1E39", "Overflow"},
          {"1E308", "Overflow"},
          {"1E309", "Overflow"},
          {"1E-32768", "00000000 end"},
          // 2^24 + 1 and its neighbours: halfway cases go to the even one.
          {"16777216", "4b800000 end"},
          {"16777217", "4b800000 end"},
          {"16777218", "4b800001 end"},
          {"16777219", "4b800002 end"},
          {"2147483648", "4f000000 end"},
          // The single-precision extremes: the largest, the first value that rounds beyond it,
          // the smallest normal, the subnormals and the halfway point below the smallest.
          {"3.4028234663852886E38", "7f7fffff end"},
          {"3.40282356E38", "7f7fffff end"},
          {"3.40282357E38", "Overflow"},
          {"-3.40282357E38", "Overflow"},
          {"1.17549435E-38", "00800000 end"},
          {"1.4E-45", "00000001 end"},
          {"7.1E-46", "00000001 end"},
          {"7E-46", "00000000 end"},
          {"-1.4E-45", "80000001 end"},
          // Rounded to double first, then to single: these land on a single halfway point and go
          // to the even one, where one direct rounding would have gone up.
          {"1.00000005960464478", "3f800000 end"},
          {"16777217.000000001", "4b800000 end"},
          // 19 significant digits count, later ones are dropped: the 20th digit here would have
          // carried the double past the halfway point.
          {"16777217.00000000186", "4b800000 end"},
          {"16777217.00000000187", "4b800001 end"},
          {"16777217.000000001863", "4b800000 end"},
          {"16777217.00000000186999999", "4b800000 end"},
          // Radix numbers give their signed value.
          {"&HFFFF", "bf800000 end"},
          {"&HFFFF&", "477fff00 end"},
          {"&H7FFFFFFF&", "4f000000 end"},
          {"&H100000000", "Overflow"},
          // The at-sign suffix: ten-thousandfold within 64 signed bits.
          {"922337203685477.5807@", "5851b717 end"},
          {"-922337203685477.5808@", "d851b717 end"},
          {"922337203685477.5808@", "Type mismatch"},
          {"9223372036854775807@", "Type mismatch"},
          {"0.00001@", "Type mismatch"},
      },
      NumberTarget::Single);
}

// A number longer than 255 characters is cut there, as if the field ended.
TEST(NumberFromText, LooksAtMost255Characters) {
  const std::string zeros254(254, '0');
  const std::string blanks253(253, ' ');
  CheckAll(
      {
          {zeros254 + "7", "7 end"},
          {zeros254 + "07", "0 end"},
          {"1" + blanks253 + "2", "12 end"},
          {"1" + blanks253 + " 2", "1 end"},
          {"5" + blanks253 + "x", "5 X"},
          {"5" + blanks253 + " x", "5 end"},
          {std::string(300, ' ') + zeros254 + "7", "7 end"},
          {"&H" + zeros254 + "F", "15 end"},
          {"&H" + zeros254 + "0F", "0 end"},
          {"-" + std::string(253, '0') + "9", "-9 end"},
          {"1E" + std::string(252, ' ') + "15", "10 end"},
      },
      NumberTarget::Whole32);
  const std::string field = zeros254 + "07,";
  const NumberConversion r = NumberFromText(field, 0, NumberTarget::Whole32);
  EXPECT_EQ(r.end, 255u);
  EXPECT_EQ(r.terminator_at, 255u);
  EXPECT_EQ(r.terminator, -1);
}

TEST(NumberFromText, PositionsOfEndAndTerminator) {
  struct Case {
    std::string field;
    size_t start;
    size_t end;
    size_t terminator_at;
    int terminator;
  };
  const Case cases[] = {
      // field         start end at  terminator
      {"25", 0, 2, 2, -1},
      {"  25  ,x", 0, 4, 6, ','},
      {"2 5", 0, 3, 3, -1},
      {"2 5 ", 0, 3, 4, -1},
      {"&HFF& ,", 0, 5, 6, ','},
      {"1.2.3", 0, 3, 3, '.'},
      {"..5", 0, 2, 2, '5'},
      {"25\r x", 0, 2, 4, 'X'},
      {"\r5", 0, 0, 0, '\r'},
      {"   ", 0, 3, 3, -1},
      {"25%\r", 0, 3, 3, '\r'},
      {"-", 0, 1, 1, -1},
      {"12,34", 3, 5, 5, -1},
      {"12, 34 ", 3, 6, 7, -1},
      {"12", 7, 2, 2, -1},
  };
  for (const Case& c : cases) {
    const NumberConversion r = NumberFromText(c.field, c.start, NumberTarget::Whole32);
    EXPECT_EQ(r.end, c.end) << "field [" << c.field << "]";
    EXPECT_EQ(r.terminator_at, c.terminator_at) << "field [" << c.field << "]";
    EXPECT_EQ(r.terminator, c.terminator) << "field [" << c.field << "]";
  }
}

// Line entry walks a line field by field: a comma, then the next field after it.
TEST(NumberFromText, WalksALineFieldByField) {
  const std::string line = " 1, 2 ,&H3,4x";
  std::vector<int32_t> values;
  std::vector<int> terminators;
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const NumberConversion r = NumberFromText(line, at, NumberTarget::Whole32);
    values.push_back(r.whole);
    terminators.push_back(r.terminator);
    at = r.terminator_at + 1;
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(terminators, (std::vector<int>{',', ',', ',', 'X'}));
}

TEST(TextFromField, QuotedAndPlainTexts) {
  struct Case {
    std::string field;
    size_t start;
    std::string text;
    size_t end;
    size_t terminator_at;
    int terminator;
  };
  const Case cases[] = {
      // field                start text          end at terminator
      {"  abc  ", 0, "abc", 7, 7, -1},
      {"\"a, b\"", 0, "a, b", 6, 6, -1},
      {"\"abc", 0, "abc", 4, 4, -1},
      {"abc\t", 0, "abc\t", 4, 4, -1},
      {"abc\t  ,x", 0, "abc\t", 6, 6, ','},
      {"", 0, "", 0, 0, -1},
      {"   ", 0, "", 3, 3, -1},
      {",", 0, "", 0, 0, ','},
      {" \"x\" , y", 0, "x", 4, 5, ','},
      {"\"ab\"cd", 0, "ab", 4, 4, 'C'},
      {"\"\"", 0, "", 2, 2, -1},
      {"\"a\tb\"\t\n ", 0, "a\tb", 5, 8, -1},
      {"a\"b\",c", 0, "a\"b\"", 4, 4, ','},
      {"\t\n  Hi There ,", 0, "Hi There", 13, 13, ','},
      {"\"a\r\nb,\"", 0, "a\r\nb,", 7, 7, -1},
      {"\rabc", 0, "\rabc", 4, 4, -1},
      {"a,b", 2, "b", 3, 3, -1},
      {"a,  b  ,", 2, "b", 7, 7, ','},
      {"ab", 9, "", 2, 2, -1},
      {"\x84\xe1 ", 0, "\x84\xe1", 3, 3, -1},
  };
  for (const Case& c : cases) {
    const TextConversion r = TextFromField(c.field, c.start);
    EXPECT_EQ(std::string(r.text), c.text) << "field [" << c.field << "]";
    EXPECT_EQ(r.end, c.end) << "field [" << c.field << "]";
    EXPECT_EQ(r.terminator_at, c.terminator_at) << "field [" << c.field << "]";
    EXPECT_EQ(r.terminator, c.terminator) << "field [" << c.field << "]";
  }
}

TEST(TextFromField, IsAViewIntoTheField) {
  const std::string field = "  \"Mew\" ";
  const TextConversion r = TextFromField(field, 0);
  EXPECT_EQ(r.text.data(), field.data() + 3);
}

// The probe's line format is what scripts and other tests rely on.
TEST(FieldconvProbe, WritesOneAnswerLinePerLine) {
  const std::string probe = std::string(NESTMATE_BINARY_DIR) + "/fieldconv";
  if (!std::ifstream(probe).good()) GTEST_SKIP() << "fieldconv is not built";
  const std::string input = ::testing::TempDir() + "fieldconv_input.txt";
  std::ofstream(input, std::ios::binary) << "long\t25x\nlong\t2147483648\nsingle\t12.5\nsingle\t1E39\n"
                                            "long\t40000%\ntext\t \"a,b\" ,\ntext\t\nsingle\t-0\n";
  FILE* pipe = popen((probe + " < " + input).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(output,
            "ok 25 88\n"
            "error Overflow\n"
            "ok 41480000 end\n"
            "error Overflow\n"
            "error Type mismatch\n"
            "ok 612c62 44\n"
            "ok - end\n"
            "ok 00000000 end\n");
}

}  // namespace
