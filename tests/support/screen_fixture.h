// screen_fixture.h: a fresh 80x25 text screen per test, with readers for rows and cells,
// and a capture of what goes to standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console/output_request.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/platform.h"
#include "stream_capture.h"
#include "temp_folder.h"

// Console facts for tests: which of standard input and output is the console (the display
// is there whenever one is), on an 80x25 screen.
inline constexpr platform::ConsoleFacts kScreenOutput{false, true, true, 80, 25};  // input redirected
inline constexpr platform::ConsoleFacts kWholeConsole{true, true, true, 80, 25};
inline constexpr platform::ConsoleFacts kNoConsole{false, false, false, 80, 25};  // no terminal at all

// The text of screen row `row` (1-based), trailing blanks included.
inline std::string RowText(int row) {
  const TextScreen& screen = Screen();
  std::string text;
  for (int col = 1; col <= screen.width; ++col) {
    text.push_back(static_cast<char>(screen.image.cells[static_cast<size_t>((row - 1) * screen.width + col - 1)].ch));
  }
  return text;
}

inline std::string RowTrimmed(int row) {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline platform::Cell CellOf(int row, int col) {
  const TextScreen& screen = Screen();
  return screen.image.cells[static_cast<size_t>((row - 1) * screen.width + col - 1)];
}

// Standard output sent to a temporary file for the length of one test.
class StdoutCapture {
 public:
  StdoutCapture() : folder_("stdout"), redirect_((platform::FlushOutput(), 1), folder_ / "out") {}
  ~StdoutCapture() { Restore(); }
  // Everything written so far.
  std::string Text() {
    platform::FlushOutput();
    std::fflush(stdout);
    return harness::ReadFile(folder_ / "out");
  }
  void Restore() {
    platform::FlushOutput();
    redirect_.Restore();
  }

 private:
  harness::TempFolder folder_;
  harness::StreamRedirect redirect_;
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { StartConsole(kScreenOutput); }
  // Runs `step` and returns the ErrorCode it ended the run with (0 when it did not end).
  static int EndCodeOf(const std::function<void()>& step) { return RunUntilEnd(step).error_code; }
  static void At(int row, int col) { PlaceScreenCursor(row, col); }
};
