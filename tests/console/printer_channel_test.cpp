// printer_channel_test.cpp: the exact bytes the printer receives (line ends, the column count,
// fitting, the automatic line end), its lazy open, and each failure class through a real path.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "console/printer_channel.h"
#include "screen_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Repeat(char ch, size_t count) { return std::string(count, ch); }

// One printer request holding one text; a text without EndLine is closed by EndOutput.
void Send(std::string_view text, TextEnding ending = TextEnding::Continue) {
  RouteToPrinter();
  PrintText(text, ending);
  if (ending == TextEnding::Continue) EndOutput();
}

// One printer request holding one number through "###", as the printout sends it.
void SendNumber(float value) {
  RouteToPrinter();
  SetNumberFormat("###");
  PrintNumber(value, TextEnding::Continue);
  EndOutput();
}

// Whether any screen row holds `text`.
bool ScreenShows(std::string_view text) {
  for (int row = 1; row <= Screen().height; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Each test prints into a file of its own temporary folder, named by NESTMATE_PRINTER
// before the first byte; the channel starts closed.
class PrinterTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();  // the channel closed, as at a start
    char pattern[] = "/tmp/nestmate-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    printer_ = dir_ / "printer.out";
    UsePrinter(printer_.string());
  }
  void TearDown() override {
    ClosePrinterChannel();
    unsetenv("NESTMATE_PRINTER");
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
    ScreenTest::TearDown();
  }
  static void UsePrinter(const std::string& value) { setenv("NESTMATE_PRINTER", value.c_str(), 1); }
  std::string Printed() const { return ReadFile(printer_); }
  // Sends single bytes until the run ends; returns the ErrorCode it ended with, 0 if none.
  int FailureOfPrinting() {
    return EndCodeOf([] {
      for (int i = 0; i < (1 << 20); ++i) Send("x");
    });
  }

  fs::path dir_;
  fs::path printer_;
};

struct ByteCase {
  const char* name;
  std::function<void()> steps;
  std::string bytes;  // what the printer receives
  int column;         // the column count afterwards
};

class PrinterBytesTest : public PrinterTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(PrinterBytesTest, ExactBytesAndColumn) {
  GetParam().steps();
  EXPECT_EQ(Printed(), GetParam().bytes);
  EXPECT_EQ(PrinterColumn(), GetParam().column);
  // Printer requests leave the screen alone.
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(Screen().row, 1);
  EXPECT_EQ(Screen().column, 1);
}

const std::string k70 = Repeat('a', 70);
const std::string k74 = Repeat('a', 74);
const std::string k78 = Repeat('a', 78);
const std::string k79 = Repeat('a', 79);
const std::string k80 = Repeat('a', 80);
const std::string kTen = "0123456789";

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
                   TabToColumn(10);
                   PrintText("x", TextEnding::Continue);
                   TabToColumn(5);
                   PrintText("y", TextEnding::EndLine);
                 },
                 Repeat(' ', 9) + "x\r\n" + Repeat(' ', 4) + "y\r\n", 0}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, MoveCursorInsideAPrinterRequestSendsNothing) {
  RouteToPrinter();
  PrintText("ab", TextEnding::Continue);
  MoveCursor(5, 10);
  EXPECT_EQ(CursorRow(), 5);
  PrintText("cd", TextEnding::EndLine);
  EXPECT_EQ(Printed(), "abcd\r\n");
  EXPECT_EQ(Screen().row, 5);
  EXPECT_EQ(Screen().column, 10);
  // The request has ended: the next text is on the screen, where the cursor was placed.
  PrintText("s", TextEnding::EndLine);
  EXPECT_EQ(RowText(5).substr(9, 2), "s ");
  EXPECT_EQ(Printed(), "abcd\r\n");
}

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
  fs::rename(printer_, moved);
  Send("def", TextEnding::EndLine);
  EXPECT_FALSE(fs::exists(printer_));
  EXPECT_EQ(ReadFile(moved), "abcdef\r\n");
}

TEST_F(PrinterTest, ARegularFileIsAppendedToOrCreatedByTheUmask) {
  mode_t old_mask = umask(027);
  Send("new", TextEnding::EndLine);
  umask(old_mask);
  EXPECT_EQ(fs::status(printer_).permissions(), fs::perms(0640));
  ClosePrinterChannel();
  Send("again", TextEnding::EndLine);
  EXPECT_EQ(Printed(), "new\r\nagain\r\n");
}

TEST_F(PrinterTest, AFileIsLockedFromAPrintoutsFirstByteToItsEnd) {
  int other = open(printer_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  Send("one", TextEnding::EndLine);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "not locked during the printout";
  EndPrintout();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "still locked after it";
  flock(other, LOCK_UN);
  Send("two", TextEnding::EndLine);
  EXPECT_EQ(Printed(), "one\r\ntwo\r\n") << "bytes held back";
  ClosePrinterChannel();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "still locked after the close";
  close(other);
}

TEST_F(PrinterTest, AFileLockedByAnotherIsATimeoutAndZeroSecondsGiveUpAtOnce) {
  int other = open(printer_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  setenv("NESTMATE_PRINTER_TIMEOUT", "0", 1);
  EXPECT_EQ(FailureOfPrinting(), static_cast<int>(ErrorCode::DeviceTimeout));
  unsetenv("NESTMATE_PRINTER_TIMEOUT");
  EXPECT_EQ(Printed(), "");
  close(other);
}

struct FailureCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> printer;  // makes the path, gives the value
  ErrorCode code;
};

class PrinterFailureTest : public PrinterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrinterFailureTest, EndsTheRunWithItsReport) {
  UsePrinter(GetParam().printer(dir_));
  EXPECT_EQ(FailureOfPrinting(), static_cast<int>(GetParam().code));
  EXPECT_TRUE(ScreenShows(std::string(MessageText(GetParam().code)) + " in module NESTMATE at address"));
  // The failed request was dropped: output is back on the screen.
  PrintText("after", TextEnding::EndLine);
  EXPECT_TRUE(ScreenShows("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PrinterFailureTest,
    ::testing::Values(
        FailureCase{"DevFullIsOutOfPaper", [](const fs::path&) { return std::string("/dev/full"); },
                    ErrorCode::OutOfPaper},
        FailureCase{"FifoWithoutReaderIsUnavailable",
                    [](const fs::path& dir) {
                      fs::path fifo = dir / "fifo";
                      EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                      return fifo.string();
                    },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"MissingDirectoryIsUnavailable",
                    [](const fs::path& dir) { return (dir / "missing" / "printer.out").string(); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"DirectoryIsUnavailable", [](const fs::path& dir) { return dir.string(); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"SocketIsUnavailable",
                    [](const fs::path& dir) {
                      fs::path path = dir / "socket";
                      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      path.string().copy(address.sun_path, sizeof address.sun_path - 1);
                      EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                      close(fd);
                      return path.string();
                    },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"MissingDeviceNodeIsNotCreated",
                    [](const fs::path&) { return std::string("/dev/nestmate-no-such-printer"); },
                    ErrorCode::DeviceUnavailable},
        FailureCase{"SpoolerThatExitsAtOnceIsAFault", [](const fs::path&) { return std::string("|exit 0"); },
                    ErrorCode::DeviceFault}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, FailedOpensCreateNothing) {
  UsePrinter((dir_ / "missing" / "printer.out").string());
  FailureOfPrinting();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  UsePrinter("/dev/nestmate-no-such-printer");
  FailureOfPrinting();
  EXPECT_FALSE(fs::exists("/dev/nestmate-no-such-printer"));
}

TEST_F(PrinterTest, WithoutTheVariableTheParallelPortIsUsedAndNeverCreated) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0; not printing on it";
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      UsePrinter(value);
    } else {
      unsetenv("NESTMATE_PRINTER");
    }
    EXPECT_EQ(FailureOfPrinting(), static_cast<int>(ErrorCode::DeviceUnavailable));
    EXPECT_FALSE(fs::exists("/dev/lp0"));
  }
}

// Runs `step` in a child process with the channel's trap on; the child's exit status is the
// ErrorCode the run ended with (0 when it did not end, kSkipped when `step` could not be set up).
constexpr int kSkipped = 200;
int FailureInChild(const std::function<bool()>& prepare) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (!prepare()) _exit(kSkipped);
    _exit(RunUntilEnd([] { Send("0123456789ABCDEF", TextEnding::EndLine); }).error_code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrinterTest, BytesBeforeTheFailingOneHaveReachedTheDevice) {
  // A file size limit of 10 bytes: the 11th write fails (EFBIG, some other device error).
  int code = FailureInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(code, static_cast<int>(ErrorCode::DeviceIoError));
  EXPECT_EQ(Printed(), "0123456789");
}

TEST_F(PrinterTest, ReadOnlyFileIsPermissionDenied) {
  fs::path file = dir_ / "readonly.out";
  std::ofstream(file) << "kept";
  fs::permissions(file, fs::perms(0444));
  fs::permissions(dir_, fs::perms(0755));
  UsePrinter(file.string());
  int code = FailureInChild([&file] {
    // Root writes anywhere: drop to nobody where that can be done.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return false;
    return access(file.c_str(), W_OK) != 0;
  });
  if (code == kSkipped) GTEST_SKIP() << "cannot become a user without write permission";
  EXPECT_EQ(code, static_cast<int>(ErrorCode::PermissionDenied));
  EXPECT_EQ(ReadFile(file), "kept");
}

TEST_F(PrinterTest, SpoolerGetsTheBytesAndTheEndWaitsForIt) {
  fs::path out = dir_ / "spooled.out";
  UsePrinter("|cat > " + out.string() + "; echo said; echo said >&2");
  StdoutCapture capture;
  Send("line one", TextEnding::EndLine);
  Send("two", TextEnding::EndLine);
  ClosePrinterChannel();
  EXPECT_EQ(ReadFile(out), "line one\r\ntwo\r\n");
  EXPECT_EQ(capture.Text(), "") << "the spooler wrote on the tool's output";
}

TEST_F(PrinterTest, SpoolerRunsWithSigpipeAtDefaultAndOursIsPutBack) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  fs::path mark = dir_ / "survived";
  // The shell reads the line, then sends itself SIGPIPE: it only survives when it was ignored.
  UsePrinter("|read line; kill -PIPE $$; echo survived > " + mark.string());
  Send("x", TextEnding::EndLine);
  ClosePrinterChannel();
  EXPECT_FALSE(fs::exists(mark)) << "the spooler inherited an ignored SIGPIPE";
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
