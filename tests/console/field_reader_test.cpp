// field_reader_test.cpp: fields cut from small files (separators, quotes, line ends, pushback,
// byte 26, bytes 0, the end of the data) and the open and read failures with their messages.
#include "console/field_reader.h"

#include "console/field_conversion.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "screen_fixture.h"
#include "special_files.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One read and what it must give: a number field, or a text field of 10 characters.
struct Number {
  float value;
};
struct Text {
  std::string value;  // padded to 10 by the check
};
using Read = std::variant<Number, Text>;

struct FieldCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;  // each must give its value
  // After them: the next read (a number field when `then_number`) must end the run with this
  // code; 0 when nothing more is read.
  int then_fails = 0;
  bool then_number = true;
};

constexpr int kPastEnd = static_cast<int>(ErrorCode::InputPastEndOfFile);
constexpr int kOverflow = static_cast<int>(ErrorCode::Overflow);
constexpr int kTypeMismatch = static_cast<int>(ErrorCode::TypeMismatch);

std::string Padded(std::string text) {
  text.resize(10, ' ');
  return text;
}

// A temporary directory per test, with the file under test written into it.
class FieldReaderTest : public ScreenTest {
 protected:
  void TearDown() override {
    CloseAllFiles();
    ScreenTest::TearDown();
  }
  std::string Write(const std::string& bytes, const std::string& name = "fields.dat") {
    std::string path = harness::Utf8Name(dir_ / name);
    harness::WriteFile(dir_ / name, bytes);
    return path;
  }
  harness::TempFolder folder_{"field-reader"};
  const fs::path dir_ = folder_.path;
};

class FieldCaseTest : public FieldReaderTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldCaseTest, ReadsItsFields) {
  const FieldCase& c = GetParam();
  OpenForReading(Write(c.bytes), 1);
  for (size_t i = 0; i < c.reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    if (auto* number = std::get_if<Number>(&c.reads[i])) {
      float value = 0;
      ASSERT_EQ(EndCodeOf([&] { value = ReadNumberField(1); }), 0);
      EXPECT_EQ(value, number->value);
    } else {
      std::string text;
      ASSERT_EQ(EndCodeOf([&] { text = ReadTextField(1, 10); }), 0);
      EXPECT_EQ(text, Padded(std::get<Text>(c.reads[i]).value));
    }
  }
  if (c.then_fails != 0) {
    int code = c.then_number ? EndCodeOf([] { ReadNumberField(1); }) : EndCodeOf([] { ReadTextField(1, 10); });
    EXPECT_EQ(code, c.then_fails);
  }
}

// The same pair read from every layout that separates its numbers.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FieldCaseTest,
    ::testing::Values(
        FieldCase{"CommaThenLineEnd", "1,2\r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"Blank", "1 2\r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"TwoLines", "1\r\n2\r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"BlanksAroundComma", "1 , 2\r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"ManyBlanksThenLineEnd", "1   \r\n  2  \r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"LastFieldWithoutLineEnd", "1,2", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"ReturnWithoutLineFeed", "1\r2\r", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"BlankThenTwoCommas", "1 ,,2", {Number{1}, Number{0}, Number{2}}, kPastEnd},
        FieldCase{"OnlyBlanksLeft", "1\r\n   ", {Number{1}}, kPastEnd},
        FieldCase{"NothingAtAll", "", {}, kPastEnd}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    NumberFields, FieldCaseTest,
    ::testing::Values(
        FieldCase{"LoneLineFeedJoinsDigits", "1\n2\r\n", {Number{12}}, kPastEnd},
        FieldCase{"TabJoinsDigits", "1\t2\r\n", {Number{12}}, kPastEnd},
        FieldCase{"ReturnAfterLineFeedDropped", "1\n\r2\r\n3", {Number{12}, Number{3}}, kPastEnd},
        FieldCase{"OnlyTheFirstReturnAfterLineFeedDropped", "1\n\r\r2", {Number{1}, Number{2}}},
        FieldCase{"TrailingLettersIgnored", "12abc,7", {Number{12}, Number{7}}},
        FieldCase{"NoNumberGivesZero", "abc\r\n5", {Number{0}, Number{5}}},
        FieldCase{"EmptyLineGivesZero", "1\r\n\r\n5\r\n", {Number{1}, Number{0}, Number{5}}, kPastEnd},
        FieldCase{"QuoteIsAnOrdinaryCharacter", "\"5\",6", {Number{0}, Number{6}}},
        FieldCase{"TabAloneIsAField", "\t\r\n", {Number{0}}, kPastEnd},
        FieldCase{"ZeroBytesDropped", std::string("1\0 2\0\0" "3", 7), {Number{1}, Number{23}}, kPastEnd},
        FieldCase{"Fractions", "12.5 -7.25 1E3", {Number{12.5f}, Number{-7.25f}, Number{1000}}},
        FieldCase{"EightDigits", "16777217,0012", {Number{16777216}, Number{12}}},
        FieldCase{"LongDigitRun", "444555555555,7", {Number{444555555555.0f}, Number{7}}},
        FieldCase{"Overflow", "1E99\r\n", {}, kOverflow},
        FieldCase{"TypeMismatch", "40000%\r\n", {}, kTypeMismatch},
        FieldCase{"SuffixThatFits", "25%,25&", {Number{25}, Number{25}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    EndOfData, FieldCaseTest,
    ::testing::Values(
        FieldCase{"Byte26AfterLastLine", "1,2\r\n\x1a", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"NothingAfterByte26IsRead", "1,2\r\n\x1a" "3,4\r\n", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"Byte26EndsAField", "12\x1a" "3", {Number{12}}, kPastEnd},
        FieldCase{"Byte26InsideQuotes", "\"ab\x1a" "cd\"", {Text{"ab"}}, kPastEnd, false},
        FieldCase{"EndStaysEnded", "7", {Number{7}}, kPastEnd, false}),
    [](const auto& info) { return info.param.name; });

constexpr int kMediaError = static_cast<int>(ErrorCode::DiskMediaError);
constexpr size_t kMillion = size_t{1} << 20;  // the most bytes 0 in a row that count as dropped

std::string Zeros(size_t count) { return std::string(count, '\0'); }

// Bytes 0 are dropped, but data with more than a million of them in a row is no text.
INSTANTIATE_TEST_SUITE_P(
    DroppedBytes, FieldCaseTest,
    ::testing::Values(
        FieldCase{"MillionInARowDropped", "1," + Zeros(kMillion) + "2", {Number{1}, Number{2}}, kPastEnd},
        FieldCase{"OneMoreIsMediaError", "1," + Zeros(kMillion + 1) + "2", {Number{1}}, kMediaError},
        FieldCase{"RunsApartCountApart", "1" + Zeros(kMillion - 1) + "2" + Zeros(kMillion - 1) + "3", {Number{123}},
                  kPastEnd},
        FieldCase{"InsideQuotes", "\"a" + Zeros(kMillion + 1) + "b\"", {}, kMediaError, false},
        FieldCase{"BeforeTheEnd", "7\r\n" + Zeros(kMillion + 1), {Number{7}}, kMediaError}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    TextFields, FieldCaseTest,
    ::testing::Values(
        FieldCase{"BlankInsideKept", "Mud Muffin\r\n", {Text{"Mud Muffin"}}, kPastEnd, false},
        FieldCase{"LongCutShortPadded", "Twelve chars\r\nZib\r\n", {Text{"Twelve cha"}, Text{"Zib"}}, kPastEnd, false},
        FieldCase{"BlanksAroundDropped", "   Ko   \r\n", {Text{"Ko"}}, kPastEnd, false},
        FieldCase{"UnquotedCommaCuts", "Bo,Bo\r\nOm\r\n", {Text{"Bo"}, Text{"Bo"}, Text{"Om"}}, kPastEnd, false},
        FieldCase{"QuotedCommaKept", "\"Bo,Bo\"\r\nOm\r\n", {Text{"Bo,Bo"}, Text{"Om"}}, kPastEnd, false},
        FieldCase{"QuotedLineEndKept", "\"a\r\nb\"\r\nc", {Text{"a\r\nb"}, Text{"c"}}, kPastEnd, false},
        FieldCase{"AfterQuoteBlanksThenComma", "\"ab\"   ,cd\r\n", {Text{"ab"}, Text{"cd"}}, kPastEnd, false},
        FieldCase{"AfterQuoteOtherByteStays", "\"ab\"cd\r\n", {Text{"ab"}, Text{"cd"}}, kPastEnd, false},
        FieldCase{"UnclosedQuote", "\"abc", {Text{"abc"}}, kPastEnd, false},
        FieldCase{"LineFeedDropped", "ab\ncd\r\n", {Text{"abcd"}}, kPastEnd, false},
        FieldCase{"TrailingTabKept", "ab\t\r\n", {Text{"ab\t"}}, kPastEnd, false},
        FieldCase{"FinalLineEndThenNothing", "a\r\n", {Text{"a"}}, kPastEnd, false},
        FieldCase{"FinalEmptyLineIsAnEmptyName", "a\r\n\r\n", {Text{"a"}, Text{""}}, kPastEnd, false},
        FieldCase{"NumberThenNameOnOneLine", "5,Zib\r\n6 Ko\r\n", {Number{5}, Text{"Zib"}, Number{6}, Text{"Ko"}},
                  kPastEnd, false},
        FieldCase{"NumberFieldTakesNoQuotes", "\"7 8\"", {Number{0}, Number{8}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FieldReaderTest, TextLengthCutsAndPads) {
  OpenForReading(Write("abcdef,ab,\"\"\r\n"), 1);
  EXPECT_EQ(ReadTextField(1, 3), "abc");
  EXPECT_EQ(ReadTextField(1, 4), "ab  ");
  EXPECT_EQ(ReadTextField(1, 1), " ");
}

// Fields across block boundaries and a field far longer than any block read the same.
TEST_F(FieldReaderTest, FieldsAcrossBlocks) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += std::to_string(i % 251 + 1) + (i % 3 == 0 ? " " : i % 3 == 1 ? "," : "\r\n");
  bytes += std::string(100000, 'x') + "y,\"" + std::string(70000, 'q') + "\"\r\nlast";
  OpenForReading(Write(bytes), 1);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(ReadNumberField(1), static_cast<float>(i % 251 + 1)) << i;
  EXPECT_EQ(ReadTextField(1, 10), "xxxxxxxxxx");
  EXPECT_EQ(ReadTextField(1, 10), "qqqqqqqqqq");
  EXPECT_EQ(ReadTextField(1, 10), "last      ");
}

// A field far longer than what its conversion looks at, and the text length it is read with
// (-1: read as a number field). Only its first characters are held; the value must still be
// what the conversion gives for the whole field.
struct LongFieldCase {
  const char* name;
  std::string field;  // as it stands in the file, before its line end
  int length = -1;
};

// `piece` `count` times over, made by doubling so that a million pieces cost little.
std::string Times(const std::string& piece, size_t count) {
  const size_t size = piece.size() * count;
  if (size == 0) return {};
  std::string text = piece;
  text.reserve(size);
  while (text.size() * 2 <= size) text += text;
  text.append(text, 0, size - text.size());
  return text;
}

void PrintTo(const LongFieldCase& c, std::ostream* out) { *out << c.name; }

class LongFieldTest : public FieldReaderTest, public ::testing::WithParamInterface<LongFieldCase> {};

TEST_P(LongFieldTest, GivesWhatTheWholeFieldGives) {
  const LongFieldCase& c = GetParam();
  OpenForReading(Write(c.field + "\r\n9\r\n"), 1);
  if (c.length < 0) {
    NumberConversion whole = NumberFromText(c.field, 0, NumberTarget::Single);
    float value = -1;
    int code = EndCodeOf([&] { value = ReadNumberField(1); });
    EXPECT_EQ(code, whole.failed ? static_cast<int>(whole.failure) : 0);
    if (whole.failed) return;
    EXPECT_EQ(value, whole.single);
  } else {
    std::string whole(TextFromField(c.field, 0).text.substr(0, static_cast<size_t>(c.length)));
    whole.resize(static_cast<size_t>(c.length), ' ');
    EXPECT_EQ(ReadTextField(1, c.length), whole);
  }
  EXPECT_EQ(ReadNumberField(1), 9);  // the field ended where it ends
}

INSTANTIATE_TEST_SUITE_P(
    NumberFields, LongFieldTest,
    ::testing::Values(
        LongFieldCase{"LeadingLineFeeds", Times("\n", 1000000) + "12"},
        LongFieldCase{"LeadingTabs", Times("\t", 1000000) + "7.5"},
        LongFieldCase{"DigitAtTheLookLimit", Times("0", 254) + "1"},
        LongFieldCase{"DigitPastTheLookLimit", Times("0", 255) + "1"},
        LongFieldCase{"LimitCountedAfterLeadingBlanks", Times("\t\n", 50000) + Times("0", 254) + "1"},
        LongFieldCase{"HexPrefixNotCounted", "&H" + Times("0", 254) + "F"},
        LongFieldCase{"HexDigitPastTheLimit", "&H" + Times("0", 255) + "F"},
        LongFieldCase{"OctalPrefixNotCounted", "&" + Times("0", 254) + "7"},
        LongFieldCase{"LineFeedsInsideTheNumber", "1" + Times("\n", 253) + "2"},
        LongFieldCase{"SuffixPastTheLimit", "40000" + Times("\t", 300) + "%"},
        LongFieldCase{"MillionDigits", "1" + Times("0", 1000000)},
        LongFieldCase{"MillionFractionDigits", "0." + Times("9", 1000000)},
        LongFieldCase{"MillionLettersAfterTheNumber", "12" + Times("x", 1000000)}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    TextFields, LongFieldTest,
    ::testing::Values(
        LongFieldCase{"MillionLetters", Times("Ab", 500000), 10},
        LongFieldCase{"LeadingTabsAndBlanks", Times("\t ", 500000) + "Name", 10},
        LongFieldCase{"TrailingBlanks", "Ko" + Times(" ", 1000000), 10},
        LongFieldCase{"TrailingTabs", "Ko" + Times("\t", 1000000), 10},
        LongFieldCase{"QuotedAfterTabs", Times("\t", 100000) + "\"" + Times("q", 100000) + "\"", 10},
        LongFieldCase{"QuoteLateInTheText", "ab\"cd\"" + Times("e", 100000), 10},
        LongFieldCase{"QuotedWithLineEnds", "\"" + Times("a\r\n", 100000) + "\"", 10},
        LongFieldCase{"ClosingQuoteJustHeld", Times("\t", 1000) + "\"" + Times("z", 9) + "\"" + Times("y", 1000), 10},
        LongFieldCase{"ClosingQuoteNotHeld", Times("\t", 1000) + "\"" + Times("z", 10) + "\"" + Times("y", 1000), 10},
        LongFieldCase{"LengthOne", Times("\t", 1000) + Times("m", 100000), 1},
        LongFieldCase{"LengthZero", Times("n", 100000), 0}),
    [](const auto& info) { return info.param.name; });

struct NumberingCase {
  const char* name;
  int code;
  void (*step)(const std::string& path);
};

class FileNumberTest : public FieldReaderTest, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(FileNumberTest, EndsTheRun) {
  std::string path = Write("1,2\r\n");
  EXPECT_EQ(EndCodeOf([&] { GetParam().step(path); }), GetParam().code);
}

constexpr int kBadNumber = static_cast<int>(ErrorCode::BadFileNameOrNumber);

INSTANTIATE_TEST_SUITE_P(
    Numbers, FileNumberTest,
    ::testing::Values(
        NumberingCase{"OpenAsZero", kBadNumber, [](const std::string& p) { OpenForReading(p, 0); }},
        NumberingCase{"OpenAs256", kBadNumber, [](const std::string& p) { OpenForReading(p, 256); }},
        NumberingCase{"EmptyName", kBadNumber, [](const std::string&) { OpenForReading("", 1); }},
        NumberingCase{"ReadNotOpen", kBadNumber, [](const std::string&) { ReadNumberField(2); }},
        NumberingCase{"TextReadNotOpen", kBadNumber, [](const std::string&) { ReadTextField(255, 10); }},
        NumberingCase{"ReadAfterClose", kBadNumber,
                      [](const std::string& p) {
                        OpenForReading(p, 1);
                        CloseFile(1);
                        ReadNumberField(1);
                      }},
        NumberingCase{"OpenTwice", static_cast<int>(ErrorCode::FileAlreadyOpen),
                      [](const std::string& p) {
                        OpenForReading(p, 7);
                        OpenForReading(p, 7);
                      }},
        NumberingCase{"CloseOutOfRange", kBadNumber, [](const std::string&) { CloseFile(300); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(FieldReaderTest, NumbersAreIndependentAndFreedByClosing) {
  std::string a = Write("1,2", "a.dat");
  std::string b = Write("8,9", "b.dat");
  OpenForReading(a, 1);
  OpenForReading(b, 255);
  EXPECT_EQ(ReadNumberField(255), 8);
  EXPECT_EQ(ReadNumberField(1), 1);
  CloseFile(1);
  CloseFile(1);  // closing a free number does nothing
  OpenForReading(b, 1);
  EXPECT_EQ(ReadNumberField(1), 8);
  EXPECT_EQ(ReadNumberField(255), 9);
}

TEST_F(FieldReaderTest, TheEndingClosesEveryFile) {
  OpenForReading(Write("1"), 3);
  EXPECT_EQ(EndCodeOf([] { ReadNumberField(4); }), kBadNumber);
  // The failed run's ending closed number 3 as well.
  EXPECT_EQ(EndCodeOf([] { ReadNumberField(3); }), kBadNumber);
}

struct RefusalCase {
  const char* name;
  ErrorCode code;
  std::string (*make)(const fs::path& dir);  // the name to open
  bool at_open = true;                       // false: the open succeeds and the first read fails
};

class RefusalTest : public FieldReaderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ReportsItsClass) {
  const RefusalCase& c = GetParam();
  std::string name = c.make(dir_);
  if (name.empty()) GTEST_SKIP() << "this machine cannot make the failure";
  int expected = static_cast<int>(c.code);
  if (c.at_open) {
    EXPECT_EQ(EndCodeOf([&] { OpenForReading(name, 1); }), expected);
  } else {
    ASSERT_EQ(EndCodeOf([&] { OpenForReading(name, 1); }), 0);
    EXPECT_EQ(EndCodeOf([] { ReadNumberField(1); }), expected);
  }
  // A failed open leaves the number free.
  EXPECT_EQ(EndCodeOf([] { ReadNumberField(1); }), kBadNumber);
}

// The refusals by the file system. POSIX's own (a missing folder, which its open tells only as
// a missing file, no read permission, no free handle) are in tests/platform/posix/files_test.cpp.
INSTANTIATE_TEST_SUITE_P(
    FileSystem, RefusalTest,
    ::testing::Values(
        RefusalCase{"Missing", ErrorCode::FileNotFound, [](const fs::path& d) { return harness::Utf8Name(d / "nestmate.dat"); }},
        RefusalCase{"NameTooLong", ErrorCode::FileNotFound, [](const fs::path&) { return std::string(5000, 'n'); }},
        RefusalCase{"PathThroughAFile", ErrorCode::PathNotFound,
                    [](const fs::path& d) {
                      harness::WriteFile(d / "plain", "x");
                      return harness::Utf8Name(d / "plain" / "nestmate.dat");
                    }},
        RefusalCase{"LinkLoop", ErrorCode::PathNotFound,
                    [](const fs::path& d) {
                      std::error_code refused;  // a machine that makes no links cannot make the loop
                      fs::create_symlink(d / "loop", d / "loop", refused);
                      return refused ? std::string() : harness::Utf8Name(d / "loop");
                    }},
        RefusalCase{"Directory", ErrorCode::PathFileAccessError,
                    [](const fs::path& d) {
                      fs::create_directory(d / "nestmate.dat");
                      return harness::Utf8Name(d / "nestmate.dat");
                    }},
        RefusalCase{"Socket", ErrorCode::DeviceUnavailable, [](const fs::path& d) { return harness::MakeSocket(d / "sock"); }},
        RefusalCase{"FifoThatNoWriterOpens", ErrorCode::DiskNotReady,
                    [](const fs::path& d) { return harness::MakeFifo(d / "fifo"); }},
        RefusalCase{"DriveFailureOnRead", ErrorCode::DeviceIoError, [](const fs::path&) { return harness::FailingReadFile(); },
                    false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
