// printer_file_cases.cpp: the printer port to a file, the same cases on every machine: made
// where there was none, appended to printout after printout and run after run, held for one
// printout at a time against other runs (another run's printout makes a step Busy, then a
// Timeout at the printer timeout, and its end lets ours go on), and the refusals of an open
// in their classes, with nothing made in their place.
#include <set>
#include <string>

#include "helpers.h"

namespace contract {
namespace {

using platform::PrinterStatus;
using platform::PrinterWait;

class PrinterFile : public PortCase {};

TEST_F(PrinterFile, IsMadeWhereThereWasNoneUnderAUtf8Name) {
  const fs::path file = folder_ / fs::path(u8"printout-\u03a9.prn");
  UsePrinter(harness::Utf8Name(file));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok) << "an open port opened again";
  EXPECT_EQ(Print("first line\r\n\f"), PrinterStatus::Ok);
  platform::EndPortPrintout();
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(file), "first line\r\n\f");
}

TEST_F(PrinterFile, IsAppendedToPrintoutAfterPrintoutAndRunAfterRun) {
  harness::WriteFile(folder_ / "printout.prn", "kept\r\n");
  UsePrinter(Named("printout.prn"));
  for (const char* run : {"one\r\n", "two\r\n"}) {
    ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
    EXPECT_EQ(Print(run), PrinterStatus::Ok);
    platform::EndPortPrintout();
    EXPECT_EQ(Print("more\r\n"), PrinterStatus::Ok);
    platform::EndPortPrintout();
    EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  }
  EXPECT_EQ(harness::ReadFile(folder_ / "printout.prn"), "kept\r\none\r\nmore\r\ntwo\r\nmore\r\n");
}

// Another run holds a printout of the same file: a step that may not wait is Busy, one that
// may is a Timeout once the printer timeout has passed (at once for 0 seconds). Once that run's
// printout ends (its port still open), ours goes on.
struct HeldCase {
  const char* name;
  const char* timeout;  // NESTMATE_PRINTER_TIMEOUT
  int64_t timeout_ms;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldPrintout : public PortCase, public ::testing::WithParamInterface<HeldCase> {};

// How far a machine's timer may stand behind its monotonic clock (Windows counts ticks).
constexpr int64_t kTimerGrainMs = 20;

TEST_P(HeldPrintout, IsBusyThenATimeoutAndOursGoesOnOnceItEnds) {
  CONTRACT_NEEDS(Need::Processes);
  UsePrinter(Named("shared.prn"), GetParam().timeout);
  harness::Child holder(HelperSpec("hold-printout", {harness::Utf8Name(folder_.path)}));
  ASSERT_TRUE(AwaitMark(folder_ / "holding"));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(platform::WritePrinterByte('y', PrinterWait::No), PrinterStatus::Busy);
  const int64_t start = platform::MonotonicMs();
  EXPECT_EQ(platform::WritePrinterByte('y', PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  EXPECT_GE(platform::MonotonicMs() - start, GetParam().timeout_ms - kTimerGrainMs) << "gave up before the timeout";
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);

  Mark(folder_ / "release");
  ASSERT_TRUE(AwaitMark(folder_ / "ended"));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(platform::WritePrinterByte('y', PrinterWait::No), PrinterStatus::Ok);
  platform::EndPortPrintout();
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  Mark(folder_ / "quit");
  const harness::ChildEnd end = holder.Wait(kProcessBoundMs);
  EXPECT_TRUE(end.exited && end.code == 0) << "the holder's own steps failed";
  EXPECT_EQ(harness::ReadFile(folder_ / "shared.prn"), "hy");
}

INSTANTIATE_TEST_SUITE_P(Timeouts, HeldPrintout,
                         ::testing::Values(HeldCase{"OneSecond", "1", 1000}, HeldCase{"ZeroSeconds", "0", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs print to one file at the same time, byte by byte: each printout arrives whole.
TEST_F(PrinterFile, PrintoutsOfTwoRunsAtOnceArriveEachWhole) {
  CONTRACT_NEEDS(Need::Processes);
  UsePrinter(Named("shared.prn"));
  constexpr int kLines = 300;
  const std::string lines = std::to_string(kLines), folder = harness::Utf8Name(folder_.path);
  harness::Child a(HelperSpec("print-lines", {"A", lines, folder}));
  harness::Child b(HelperSpec("print-lines", {"B", lines, folder}));
  Mark(folder_ / "go");  // both at once, so that without the lock their bytes would mix
  for (harness::Child* run : {&a, &b}) {
    const harness::ChildEnd end = run->Wait(kProcessBoundMs);
    EXPECT_TRUE(end.exited && end.code == 0) << "a run's steps failed";
  }
  std::string of_a, of_b;
  for (int line = 0; line < kLines; ++line) {
    of_a += "A " + std::to_string(line) + "\r\n";
    of_b += "B " + std::to_string(line) + "\r\n";
  }
  const std::string file = harness::ReadFile(folder_ / "shared.prn");
  EXPECT_TRUE(file == of_a + of_b || file == of_b + of_a) << file.substr(0, 400);
}

// --- The refusals of an open ---------------------------------------------------------------

struct RefusalCase {
  const char* name;
  Need need;
  bool as_user;  // a permission: this process must not be one that may write anywhere
  std::string (*printer)(const fs::path& folder);  // makes what the case needs; the printer's name
  PrinterStatus status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Everything under `folder`.
std::set<fs::path> Contents(const fs::path& folder) {
  std::set<fs::path> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) contents.insert(entry.path());
  return contents;
}

class PrinterRefusal : public PortCase, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PrinterRefusal, IsClassedAndMakesNothing) {
  CONTRACT_NEEDS(GetParam().need);
  if (const char* why = GetParam().as_user ? harness::WhyNoPermissionRefuses() : nullptr) GTEST_SKIP() << why;
  const std::string printer = GetParam().printer(folder_.path);
  UsePrinter(printer);
  const std::set<fs::path> before = Contents(folder_.path);
  const bool stood = fs::exists(harness::PathOf(printer));
  EXPECT_EQ(RefusalAsUser(GetParam().as_user, "printer-refusal"), static_cast<int>(GetParam().status));
  EXPECT_EQ(Contents(folder_.path), before);
  EXPECT_EQ(fs::exists(harness::PathOf(printer)), stood);
  EXPECT_EQ(harness::ReadFile(folder_ / "kept.prn"), "kept");
}

// A file of the folder: "kept", which a refusal must leave as it is.
fs::path Kept(const fs::path& folder) {
  harness::WriteFile(folder / "kept.prn", "kept");
  return folder / "kept.prn";
}

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadOnlyFolder = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterRefusal,
    ::testing::Values(
        RefusalCase{"AFolder", Need::Nothing, false,
                    [](const fs::path& folder) {
                      Kept(folder);
                      return harness::Utf8Name(folder);
                    },
                    PrinterStatus::Unavailable},
        RefusalCase{"AFileInAMissingFolder", Need::Nothing, false,
                    [](const fs::path& folder) {
                      Kept(folder);
                      return harness::Utf8Name(folder / "gone" / "printout.prn");
                    },
                    PrinterStatus::Unavailable},
        RefusalCase{"ADeviceThatIsNotThere", Need::Nothing, false,
                    [](const fs::path& folder) {
                      Kept(folder);
                      return std::string(kThisMachine.absent_device);
                    },
                    PrinterStatus::Unavailable},
        RefusalCase{"AReadOnlyFile", Need::Nothing, true,
                    [](const fs::path& folder) {
                      const fs::path kept = Kept(folder);
                      harness::HandToUnprivileged(kept);
                      fs::permissions(kept, kReadOnly);
                      return harness::Utf8Name(kept);
                    },
                    PrinterStatus::PermissionDenied},
        RefusalCase{"AFileInAReadOnlyFolder", Need::ReadOnlyFolders, true,
                    [](const fs::path& folder) {
                      Kept(folder);
                      fs::create_directory(folder / "shut");
                      harness::HandToUnprivileged(folder / "shut");
                      fs::permissions(folder / "shut", kReadOnlyFolder);
                      return harness::Utf8Name(folder / "shut" / "printout.prn");
                    },
                    PrinterStatus::PermissionDenied}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace contract
