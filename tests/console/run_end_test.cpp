// run_end_test.cpp: the three ends of a run: the report's exact bytes, the exit status, the
// key wait only on a console, and the place a failure is reported at.
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "child_run.h"
#include "console/keyboard.h"
#include "screen_fixture.h"

namespace {

// Runs `end` in a child with standard output redirected, as the tool would run with `> log`;
// returns the exit status and what went to standard output.
using ChildRun = harness::ChildRun;

ChildRun RunChild(const std::function<void()>& end) {
  return harness::RunInChild([&end] {
    StartConsole(kNoConsole);
    platform::ExitProcess(RunUntilEnd(end).exit_status);  // as main ends it
  });
}

const std::string kAddress = "[0-9A-F]{4}:[0-9A-F]{4}";

struct ReportCase {
  ErrorCode code;
  const char* text;
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, OneLineBetweenLineEndsAndStatus255) {
  ChildRun run = RunChild([] { RaiseError(GetParam().code); });
  EXPECT_EQ(run.status, 255);
  std::regex line("\r\n" + std::string(GetParam().text) + " in module NESTMATE at address " + kAddress + "\r\n");
  EXPECT_TRUE(std::regex_match(run.out, line)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Codes, ReportTest,
                         ::testing::Values(ReportCase{ErrorCode::FileNotFound, "File not found"},
                                           ReportCase{ErrorCode::InputPastEndOfFile, "Input past end of file"},
                                           ReportCase{ErrorCode::DataFileDamaged, "Data file damaged"},
                                           ReportCase{ErrorCode::PathFileAccessError, "Path/File access error"},
                                           ReportCase{static_cast<ErrorCode>(200), "Unprintable error"},
                                           ReportCase{static_cast<ErrorCode>(1), "Unprintable error"}));

TEST(EndingTest, NormalEndWritesNothingAndBreakWritesItsWord) {
  ChildRun normal = RunChild([] { EndProgram(); });
  ChildRun broken = RunChild([] { BreakProgram(); });
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.out, "");
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.out, "*Break*");
}

TEST(EndingTest, AFailureInsideAServiceNamesTheCallingStep) {
  int line = __LINE__ + 1;
  auto failing_step = [] { MoveCursor(0, 0); };
  ChildRun run = RunChild(failing_step);
  ChildRun again = RunChild(failing_step);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.out, match, std::regex("address (" + kAddress + ")")));
  FailureLocation expected = LocationOf(CallerPlace());
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", expected.segment, line);
  EXPECT_EQ(match[1].str(), address);
  // The same failing step gives the same pair in every run.
  EXPECT_EQ(again.out, run.out);
}

TEST(EndingTest, LocationsDifferByStepAndNotByTreePlace) {
  FailureLocation a = LocationOf(CallerPlace());
  FailureLocation b = LocationOf(CallerPlace());
  EXPECT_EQ(a.segment, b.segment);
  EXPECT_NE(a.offset, b.offset);
}

struct KeyWaitCase {
  bool input_is_console, output_is_console;
  bool waits;
};

class KeyWaitTest : public ScreenTest, public ::testing::WithParamInterface<KeyWaitCase> {};

// The four lines below the loading line: screen rows 4 to 7, or with standard output
// redirected the lines it got after the first (and nothing may follow them).
std::vector<std::string> LinesBelowLoading(const std::string& out, bool output_is_console) {
  if (output_is_console) return {RowTrimmed(4), RowTrimmed(5), RowTrimmed(6), RowTrimmed(7)};
  std::vector<std::string> lines;
  for (size_t at = out.find("\r\n"); at != std::string::npos && lines.size() < 4;) {
    const size_t next = out.find("\r\n", at + 2);
    lines.push_back(out.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
    at = next;
  }
  lines.resize(4);
  return lines;
}

TEST_P(KeyWaitTest, OnlyAConsoleOnBothSidesWaitsForAKey) {
  const KeyWaitCase& c = GetParam();
  StdoutCapture out;
  StartConsole({c.input_is_console, c.output_is_console, true, 80, 25});
  At(3, 1);
  PrintText("Loading program, please wait...", TextEnding::EndLine);
  int status = EndCodeOf([] { RaiseError(ErrorCode::FileNotFound); });
  EXPECT_EQ(status, static_cast<int>(ErrorCode::FileNotFound));
  const std::vector<std::string> lines = LinesBelowLoading(out.Text(), c.output_is_console);
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(lines[1].starts_with("File not found in module NESTMATE at address "));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], c.waits ? "Hit any key to return to system" : "");
  if (c.output_is_console) {
    EXPECT_EQ(Screen().row, c.waits ? 8 : 6);
  } else {
    EXPECT_TRUE(out.Text().ends_with(lines[1] + "\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Routing, KeyWaitTest,
                         ::testing::Values(KeyWaitCase{true, true, true}, KeyWaitCase{false, true, false},
                                           KeyWaitCase{true, false, false}, KeyWaitCase{false, false, false}));

TEST_F(ScreenTest, BreakOnAConsoleWaitsOnTheLineBelow) {
  StartConsole(kWholeConsole);
  At(4, 1);
  PrintText("to breed, and press Enter. 252 to quit. 12", TextEnding::Continue);
  QueueKey({'x', 0});
  const RunEnded ended = RunUntilEnd([] { BreakProgram(); });
  if (ended.ended) {
    EXPECT_EQ(ended.exit_status, 0);
  }
  EXPECT_EQ(RowTrimmed(4), "to breed, and press Enter. 252 to quit. 12*Break*");
  EXPECT_EQ(RowTrimmed(5), "Hit any key to return to system");
  EXPECT_EQ(KeysWaiting(), 0u);
}

TEST_F(ScreenTest, ReportAbandonsAPrinterRequest) {
  StdoutCapture out;
  StartConsole(kNoConsole);
  RouteToPrinter();
  SetNumberFormat("###");
  EXPECT_EQ(EndCodeOf([] { RaiseError(ErrorCode::DeviceFault); }), static_cast<int>(ErrorCode::DeviceFault));
  PrintText("after", TextEnding::EndLine);  // the next request starts on the screen, with no format
  EXPECT_TRUE(out.Text().ends_with("\r\nafter\r\n"));
}

}  // namespace
