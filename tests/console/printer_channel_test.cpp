// printer_channel_test.cpp: the exact bytes the printer receives (line ends, the column count,
// fitting, the automatic line end), its lazy open, and each failure class through a real path
// (those of POSIX's own devices, locks and limits are in tests/platform/posix/printer_test.cpp).
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "console/printer_channel.h"
#include "printer_fixture.h"
#include "special_files.h"

namespace {

namespace fs = std::filesystem;

std::string Repeat(char ch, size_t count) { return std::string(count, ch); }

// One printer conversation and its result. The column is the count of characters on the current
// printer line, so it is 0 after a line end.
struct ByteCase {
  const char* name;
  std::function<void()> steps;
  std::string bytes;  // what the printer receives
  int column;         // the column count afterwards
};

class PrinterBytesTest : public PrinterTest, public ::testing::WithParamInterface<ByteCase> {};

// The case's steps run first, then the complete output is compared, so a missing or extra byte
// anywhere fails. The screen cursor must still be in its starting corner.
TEST_P(PrinterBytesTest, ExactBytesAndColumn) {
  GetParam().steps();
  EXPECT_EQ(Printed(), GetParam().bytes);
  EXPECT_EQ(PrinterColumn(), GetParam().column);
  // Printer requests leave the screen alone.
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(Screen().row, 1);
  EXPECT_EQ(Screen().column, 1);
}

// The lengths sit around the 80-column width. They are at namespace scope so that the captureless
// lambdas in the table can use them.
const std::string k70 = Repeat('a', 70);
const std::string k74 = Repeat('a', 74);
const std::string k78 = Repeat('a', 78);
const std::string k79 = Repeat('a', 79);
const std::string k80 = Repeat('a', 80);
const std::string kTen = "0123456789";

// The 80th printable character ends the line by itself, so a requested line end after it leaves an
// empty line. A text that does not fit moves to a new line first: 74 + 10 = 84 does, 70 + 10 = 80
// does not. Numbers skip this fitting, so 123 at column 78 splits into 12 and 3. Control bytes do
// not add to the column: in BytesPassUnchanged just \x80, \xb0, \xff and z count, which gives 4.
INSTANTIATE_TEST_SUITE_P(
    Channel, PrinterBytesTest,
    ::testing::Values(
        ByteCase{"LineEndIsCrLfOnce", [] { Send("abc", TextEnding::EndLine); }, "abc\r\n", 0},
        ByteCase{"EmptyLineIsOneLineEnd", [] { Send("", TextEnding::EndLine); }, "\r\n", 0},
        ByteCase{"EmptyTextSendsNothing", [] { Send(""); }, "", 0},
        ByteCase{"EightyThenEndLineLeavesAnEmptyLine", [] { Send(k80, TextEnding::EndLine); },
                 k80 + "\r\n\r\n", 0},
        ByteCase{"EightyOneBreaksAtTheWidth", [] { Send(k80 + "b", TextEnding::EndLine); },
                 k80 + "\r\nb\r\n", 0},
        ByteCase{"TenAt74StartsANewLine", [] { Send(k74); Send(kTen); }, k74 + "\r\n" + kTen, 10},
        ByteCase{"TenAt70FitsAndFillsTheLine", [] { Send(k70); Send(kTen); }, k70 + kTen + "\r\n", 0},
        ByteCase{"TenAt70ThenEndLine", [] { Send(k70); Send(kTen, TextEnding::EndLine); },
                 k70 + kTen + "\r\n\r\n", 0},
        ByteCase{"ColumnSurvivesFromRequestToRequest", [] { Send("abc"); Send("def", TextEnding::EndLine); },
                 "abcdef\r\n", 0},
        ByteCase{"CrInsideATextBringsItsLf", [] { Send("ab\rcd"); }, "ab\r\ncd", 2},
        ByteCase{"LfInsideATextGoesAloneAndKeepsTheColumn", [] { Send("ab\ncd"); }, "ab\ncd", 4},
        ByteCase{"CrLfInsideATextGivesTwoLf", [] { Send("a\r\nb"); }, "a\r\n\nb", 1},
        ByteCase{"TextEndingInCrThenEndLine", [] { Send("a\r", TextEnding::EndLine); }, "a\r\n\r\n", 0},
        ByteCase{"FormFeedLine", [] { Send("\f", TextEnding::EndLine); }, "\f\r\n", 0},
        ByteCase{"FormFeedStandsWhereTheLineGotTo", [] { Send("hello"); Send("\f"); }, "hello\f", 5},
        ByteCase{"BackspaceStepsBackButNotBelowZero", [] { Send("\babc\b\b"); }, "\babc\b\b", 1},
        ByteCase{"ControlBytesNeverBreakTheLine", [] { Send(k79); Send("\x01"); Send("\t"); },
                 k79 + "\x01\t", 79},
        ByteCase{"PrintableAt79BreaksTheLine", [] { Send(k79); Send("\x01"); Send("z"); },
                 k79 + "\x01z\r\n", 0},
        ByteCase{"BytesPassUnchanged", [] { Send(std::string("\t\x80\xb0\xff\x1b\0z", 7)); },
                 std::string("\t\x80\xb0\xff\x1b\0z", 7), 4},
        ByteCase{"NumberFieldIsThreeCharacters", [] { SendNumber(7); SendNumber(42); SendNumber(248); },
                 "  7 42248", 9},
        ByteCase{"NumbersAreNotFitted", [] { Send(k78); SendNumber(123); }, k78 + "12\r\n3", 1},
        ByteCase{"TabToColumnOnThePrinterLine",
                 [] {
                   RouteToPrinter();
                   // Columns count from 1 here, so reaching column 10 takes nine blanks.
                   TabToColumn(10);
                   PrintText("x", TextEnding::Continue);
                   // The line is already past column 5, so the tab ends it and puts four blanks on
                   // the next one.
                   TabToColumn(5);
                   PrintText("y", TextEnding::EndLine);
                 },
                 Repeat(' ', 9) + "x\r\n" + Repeat(' ', 4) + "y\r\n", 0}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, MoveCursorInsideAPrinterRequestSendsNothing) {
  RouteToPrinter();
  PrintText("ab", TextEnding::Continue);
  // The move acts on the screen cursor although output is routed to the printer, and it must not
  // break up the printer line.
  MoveCursor(5, 10);
  EXPECT_EQ(CursorRow(), 5);
  // EndLine also closes the printer request, which sends the PrintText after it back to the
  // screen.
  PrintText("cd", TextEnding::EndLine);
  EXPECT_EQ(Printed(), "abcd\r\n");
  EXPECT_EQ(Screen().row, 5);
  EXPECT_EQ(Screen().column, 10);
  // The request has ended: the next text is on the screen, where the cursor was placed.
  PrintText("s", TextEnding::EndLine);
  EXPECT_EQ(RowText(5).substr(9, 2), "s ");
  EXPECT_EQ(Printed(), "abcd\r\n");
}

// Screen text, a printer request without text and an empty Send must not create the file; the
// first real byte does. Reading "abc" back at once shows that bytes are not held until the line
// ends.
TEST_F(PrinterTest, OpensAtTheFirstByteAndKeepsItOpen) {
  PrintText("screen only", TextEnding::EndLine);
  RouteToPrinter();
  EndOutput();
  Send("");
  EXPECT_FALSE(fs::exists(printer_)) << "opened before any byte";
  Send("abc");
  EXPECT_EQ(Printed(), "abc") << "bytes held back";
  // The open file is kept: later bytes follow the first ones even after a rename.
  fs::path moved = dir_ / "moved.out";
  std::error_code refused;
  // The error_code overload reports a refusal without throwing, so the test can skip where open
  // files cannot be renamed. Where the rename works, a channel that reopened its path would create
  // printer_ again, and the later bytes would be missing from the moved file.
  fs::rename(printer_, moved, refused);
  if (refused) GTEST_SKIP() << "this machine renames no file that a program holds open: " << refused.message();
  Send("def", TextEnding::EndLine);
  EXPECT_FALSE(fs::exists(printer_));
  EXPECT_EQ(harness::ReadFile(moved), "abcdef\r\n");
}

class PrinterFailureTest : public PrinterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrinterFailureTest, EndsTheRunWithItsReport) { ExpectEndsTheRunWithItsReport(GetParam()); }

// Each case builds its printer name from the test's own directory. The first four name something
// that cannot be opened as a printer and give DeviceUnavailable. The last, with its leading |,
// runs a command that exits without reading, so the failure is a DeviceFault.
INSTANTIATE_TEST_SUITE_P(
    Paths, PrinterFailureTest,
    ::testing::Values(
        FailureCase{"MissingDirectoryIsUnavailable",
                    [](const fs::path& dir) { return harness::Utf8Name(dir / "missing" / "printer.out"); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"DirectoryIsUnavailable", [](const fs::path& dir) { return harness::Utf8Name(dir); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"FifoWithoutReaderIsUnavailable", [](const fs::path& dir) { return harness::MakeFifo(dir / "fifo"); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"SocketIsUnavailable", [](const fs::path& dir) { return harness::MakeSocket(dir / "socket"); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"SpoolerThatExitsAtOnceIsAFault", [](const fs::path&) { return std::string("|exit 0"); },
                    ErrorCode::DeviceFault}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The failure itself is covered by the MissingDirectoryIsUnavailable case; here the point is that
// trying to open the printer does not create the missing parent directory.
TEST_F(PrinterTest, FailedOpensCreateNothing) {
  UsePrinter(harness::Utf8Name(dir_ / "missing" / "printer.out"));
  FailureOfPrinting();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
