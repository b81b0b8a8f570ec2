// printer_fixture.h: what the printer channel's tests share on every machine: a text or a
// number sent to the printer as the tool sends it, the screen searched for a report, and a
// fixture whose printer is a file in a folder of the test's own, named by NESTMATE_PRINTER.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/printer_channel.h"
#include "environment.h"
#include "screen_fixture.h"
#include "temp_folder.h"

// One printer request holding one text; a text without EndLine is closed by EndOutput.
inline void Send(std::string_view text, TextEnding ending = TextEnding::Continue) {
  RouteToPrinter();
  PrintText(text, ending);
  if (ending == TextEnding::Continue) EndOutput();
}

// One printer request holding one number through "###", as the printout sends it.
inline void SendNumber(float value) {
  RouteToPrinter();
  SetNumberFormat("###");
  PrintNumber(value, TextEnding::Continue);
  EndOutput();
}

// Whether any screen row holds `text`.
inline bool ScreenShows(std::string_view text) {
  for (int row = 1; row <= Screen().height; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A printer that fails, made in the test's folder: its name, and the report it ends a run with.
struct FailureCase {
  const char* name;
  std::function<std::string(const std::filesystem::path& dir)> printer;  // makes the path, gives the value
                                                                          //   ("" where it cannot be made)
  ErrorCode code;
};
inline void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each test prints into a file of its own temporary folder, named by NESTMATE_PRINTER
// before the first byte; the channel starts closed.
class PrinterTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();  // the channel closed, as at a start
    UsePrinter(harness::Utf8Name(printer_));
  }
  void TearDown() override {
    ClosePrinterChannel();
    harness::UnsetVariable("NESTMATE_PRINTER");
    ScreenTest::TearDown();
  }
  static void UsePrinter(const std::string& value) { harness::SetVariable("NESTMATE_PRINTER", value); }
  std::string Printed() const { return harness::ReadFile(printer_); }
  // Sends single bytes until the run ends; returns the ErrorCode it ended with, 0 if none.
  int FailureOfPrinting() {
    return EndCodeOf([] {
      for (int i = 0; i < (1 << 20); ++i) Send("x");
    });
  }
  // The printer of `c` ends the run with its report, and the failed request is dropped.
  void ExpectEndsTheRunWithItsReport(const FailureCase& c) {
    const std::string printer = c.printer(dir_);
    if (printer.empty()) GTEST_SKIP() << "this machine cannot make the printer";
    UsePrinter(printer);
    EXPECT_EQ(FailureOfPrinting(), static_cast<int>(c.code));
    EXPECT_TRUE(ScreenShows(std::string(MessageText(c.code)) + " in module NESTMATE at address"));
    // The failed request was dropped: output is back on the screen.
    PrintText("after", TextEnding::EndLine);
    EXPECT_TRUE(ScreenShows("after"));
  }

  harness::TempFolder folder_{"printer"};
  const std::filesystem::path dir_ = folder_.path;
  const std::filesystem::path printer_ = dir_ / "printer.out";
};
