// spooler_cases.cpp: the printer port to a spooler ("|command" under the machine's command
// interpreter), the same cases on every machine that has one: it gets the printout on its
// input and ends well; one that fails (a non-zero exit, a command not found, an end before
// reading) is a Fault at the next byte and its close tells how it ended; one that outlives
// the timeout is a Timeout, and is ended with everything it started.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"

namespace contract {
namespace {

using platform::PrinterStatus;
using platform::PrinterWait;

class Spooler : public PortCase {
 protected:
  void SetUp() override {
    CONTRACT_NEEDS(Need::Spoolers);
    CONTRACT_NEEDS(Need::Processes);
  }
  // The process ids a hang helper wrote (itself and the one it started), once it has.
  std::vector<long> HangingIds() {
    std::vector<long> ids;
    if (!AwaitMark(folder_ / "ids")) return ids;
    std::istringstream text(harness::ReadFile(folder_ / "ids"));
    for (long id; text >> id;) ids.push_back(id);
    return ids;
  }
  // Each of `ids` is gone, or goes within a bound shared by all of them.
  void ExpectAllGone(const std::vector<long>& ids) {
    const int64_t deadline = platform::MonotonicMs() + kGoneBoundMs;
    for (long id : ids) {
      const int left = static_cast<int>(std::max<int64_t>(0, deadline - platform::MonotonicMs()));
      EXPECT_TRUE(harness::ProcessGone(id, left)) << "process " << id << " runs on";
    }
  }
  static constexpr int kGoneBoundMs = 20000;
  std::string HangCommand() { return "|" + HelperCommand("hang", {Named("ids")}); }
};

TEST_F(Spooler, GetsThePrintoutOnItsInputAndEndsWell) {
  UsePrinter("|" + HelperCommand("copy-input", {Named("spooled.prn")}));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("spooled\r\n\f\r\n"), PrinterStatus::Ok);
  platform::EndPortPrintout();
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(folder_ / "spooled.prn"), "spooled\r\n\f\r\n");
}

struct EndedCase {
  const char* name;
  const char* command;      // the same words in every command interpreter
  PrinterStatus at_close;   // once a byte has been a Fault
};
void PrintTo(const EndedCase& c, std::ostream* os) { *os << c.name; }

class EndedSpooler : public Spooler, public ::testing::WithParamInterface<EndedCase> {};

// Bytes go out while it starts; once it has ended, the next byte is a Fault.
TEST_P(EndedSpooler, IsAFaultAtTheNextByteAndItsCloseTellsHowItEnded) {
  UsePrinter(std::string("|") + GetParam().command);
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  PrinterStatus status = PrinterStatus::Ok;
  const int64_t deadline = platform::MonotonicMs() + kProcessBoundMs;
  while (status == PrinterStatus::Ok && platform::MonotonicMs() < deadline) {
    status = platform::WritePrinterByte('x', PrinterWait::UpToTimeout);
    if (status == PrinterStatus::Ok) harness::PauseBriefly();  // until it has ended
  }
  EXPECT_EQ(status, PrinterStatus::Fault);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), GetParam().at_close);
}

INSTANTIATE_TEST_SUITE_P(Commands, EndedSpooler,
                         ::testing::Values(EndedCase{"ExitsNonZero", "exit 3", PrinterStatus::Fault},
                                           EndedCase{"IsNotFound", "nestmate-no-such-command", PrinterStatus::Fault},
                                           EndedCase{"ExitsWellWithoutReading", "exit 0", PrinterStatus::Ok}),
                         [](const auto& info) { return std::string(info.param.name); });

// It takes the printout (its pipe holds it) but never ends: Busy at a close that may not
// wait, a Timeout at one that may, and then it and all it started are gone.
TEST_F(Spooler, ThatOutlivesTheTimeoutIsEndedWithAllItStarted) {
  UsePrinter(HangCommand(), "1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("never read\r\n"), PrinterStatus::Ok);
  const std::vector<long> ids = HangingIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::No), PrinterStatus::Busy);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  ExpectAllGone(ids);
}

// It takes nothing: once its pipe is full a byte is Busy, then a Timeout; the close then
// ends it at once.
TEST_F(Spooler, ThatTakesNothingTimesOutAndIsEndedAtTheClose) {
  UsePrinter(HangCommand(), "1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  const std::vector<long> ids = HangingIds();
  ASSERT_EQ(ids.size(), 2u);
  PrinterStatus status = PrinterStatus::Ok;
  for (int i = 0; i < (1 << 24) && status == PrinterStatus::Ok; ++i) {
    status = platform::WritePrinterByte('x', PrinterWait::No);
  }
  ASSERT_EQ(status, PrinterStatus::Busy);
  EXPECT_EQ(platform::WritePrinterByte('x', PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::No), PrinterStatus::Timeout);
  ExpectAllGone(ids);
}

}  // namespace
}  // namespace contract
