// printer_test.cpp: the printer port on POSIX as the printer channel meets it: a file made by
// the umask and locked with flock from a printout's first byte to its end, the failures of this
// machine's own devices and limits (a full device, a device node that is not there, the default
// /dev/lp0, a file size limit, a read-only file for a user that is not root), a spooler run by
// /bin/sh that keeps off the tool's output, and SIGPIPE at its default in the spooler. And on
// real files and links that change under a port of the test's own: a link re-pointed between
// the look at the name and its open still gets the printout at the end of the file, and a
// printout after the file was deleted, renamed or replaced lands in the file the name names.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/printer_port.h"
#include "printer_fixture.h"

namespace {

namespace fs = std::filesystem;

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
  harness::SetVariable("NESTMATE_PRINTER_TIMEOUT", "0");
  EXPECT_EQ(FailureOfPrinting(), static_cast<int>(ErrorCode::DeviceTimeout));
  harness::UnsetVariable("NESTMATE_PRINTER_TIMEOUT");
  EXPECT_EQ(Printed(), "");
  close(other);
}

class PrinterFailureTest : public PrinterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrinterFailureTest, EndsTheRunWithItsReport) { ExpectEndsTheRunWithItsReport(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Paths, PrinterFailureTest,
    ::testing::Values(
        FailureCase{"DevFullIsOutOfPaper", [](const fs::path&) { return std::string("/dev/full"); },
                    ErrorCode::OutOfPaper},
        FailureCase{"MissingDeviceNodeIsNotCreated",
                    [](const fs::path&) { return std::string("/dev/nestmate-no-such-printer"); },
                    ErrorCode::DeviceUnavailable}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, FailedOpensCreateNothingInTheDeviceFolder) {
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
      harness::UnsetVariable("NESTMATE_PRINTER");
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
  // A file size limit of 10 bytes: the 11th write fails (EFBIG: no room left, out of paper).
  int code = FailureInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(code, static_cast<int>(ErrorCode::OutOfPaper));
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
  EXPECT_EQ(harness::ReadFile(file), "kept");
}

TEST_F(PrinterTest, SpoolerGetsTheBytesAndTheEndWaitsForIt) {
  fs::path out = dir_ / "spooled.out";
  UsePrinter("|cat > " + out.string() + "; echo said; echo said >&2");
  StdoutCapture capture;
  Send("line one", TextEnding::EndLine);
  Send("two", TextEnding::EndLine);
  ClosePrinterChannel();
  EXPECT_EQ(harness::ReadFile(out), "line one\r\ntwo\r\n");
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

// --- A hook on stat() ------------------------------------------------------------------------
// This program's own stat() stands in front of the C library's: once armed for a name, the
// first look at that name is answered as it stood, and then the name is switched at once (a
// prepared link renamed over it), as another program could between the look and the open.

std::string switched_name;  // the name whose next look switches it; empty: not armed
std::string switch_from;    // what is renamed over it then

void SwitchAfterLook(const char* path) {
  if (switched_name.empty() || switched_name != path) return;
  switched_name.clear();
  std::rename(switch_from.c_str(), path);
}

}  // namespace

extern "C" int stat(const char* path, struct stat* info) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat real = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
  const int result = real(path, info);
  SwitchAfterLook(path);
  return result;
}

namespace {

using Folder = harness::TempFolder;
using platform::PrinterPort;
using platform::PrinterSettings;
using platform::PrinterStatus;
using platform::PrinterWait;

// The settings for a printer named by the variable, with a timeout of one second.
PrinterSettings Named(const fs::path& path) { return PrinterSettings{path.string(), true, 1000}; }

// One whole printout of `text` on `port`: each byte, then the printout's end.
PrinterStatus Printout(PrinterPort& port, const std::string& text) {
  for (char c : text) {
    PrinterStatus status = platform::WritePortByte(port, static_cast<uint8_t>(c), PrinterWait::UpToTimeout);
    if (status != PrinterStatus::Ok) return status;
  }
  platform::EndPortPrintout(port);
  return PrinterStatus::Ok;
}

// A link that named /dev/null when it was looked at names a file with content by the time
// it is opened: the printout goes after that content, never over its head.
TEST(PrinterOpen, ALinkRepointedAfterTheLookStillAppends) {
  Folder folder("posix-printer");
  harness::WriteFile(folder.path / "printout.prn", "the head of the file\r\n");
  fs::create_symlink("/dev/null", folder.path / "lp");
  fs::create_symlink(folder.path / "printout.prn", folder.path / "lp.next");
  switched_name = (folder.path / "lp").string();
  switch_from = (folder.path / "lp.next").string();
  PrinterPort port;
  ASSERT_EQ(platform::OpenPort(port, Named(folder.path / "lp")), PrinterStatus::Ok);
  EXPECT_TRUE(switched_name.empty()) << "the port never looked at the name: nothing was switched";
  EXPECT_EQ(Printout(port, "new\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePort(port, PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(folder.path / "printout.prn"), "the head of the file\r\nnew\r\n");
}

struct ChangeCase {
  const char* name;
  std::function<void(const Folder&)> change;  // done to printout.prn between two printouts
  std::string named;                           // what printout.prn holds afterwards
  const char* elsewhere;                       // another file of the folder, or nullptr
  std::string elsewhere_holds;                 // ... and what it holds afterwards
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PrinterFileChanged : public ::testing::TestWithParam<ChangeCase> {};

// The first printout, the change, the second printout: it lands in the file the name names
// by then, made anew where there is none, and the first stays where it went.
TEST_P(PrinterFileChanged, TheNextPrintoutGoesWhereTheNameNowPoints) {
  const ChangeCase& c = GetParam();
  Folder folder("posix-printer");
  PrinterPort port;
  ASSERT_EQ(platform::OpenPort(port, Named(folder.path / "printout.prn")), PrinterStatus::Ok);
  ASSERT_EQ(Printout(port, "one\r\n"), PrinterStatus::Ok);
  c.change(folder);
  EXPECT_EQ(Printout(port, "two\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePort(port, PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(folder.path / "printout.prn"), c.named);
  if (c.elsewhere) {
    EXPECT_EQ(harness::ReadFile(folder.path / c.elsewhere), c.elsewhere_holds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PrinterFileChanged,
    ::testing::Values(
        ChangeCase{"Deleted", [](const Folder& f) { fs::remove(f.path / "printout.prn"); }, "two\r\n", nullptr, ""},
        ChangeCase{"RenamedAway",
                   [](const Folder& f) { fs::rename(f.path / "printout.prn", f.path / "printout.old"); }, "two\r\n",
                   "printout.old", "one\r\n"},
        ChangeCase{"ReplacedByAnother",
                   [](const Folder& f) {
                     fs::rename(f.path / "printout.prn", f.path / "printout.old");
                     harness::WriteFile(f.path / "printout.prn", "another's\r\n");
                   },
                   "another's\r\ntwo\r\n", "printout.old", "one\r\n"},
        ChangeCase{"Untouched", [](const Folder&) {}, "one\r\ntwo\r\n", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
