// run_end.cpp: the run's end caught at the top, the printer's finish, the fatal report, and
// the one ending sequence shared by all three ends.
#include "console/run_end.h"

#include <new>
#include <optional>

#include "console/console_facts.h"
#include "console/console_state.h"
#include "console/field_reader.h"
#include "console/keyboard.h"
#include "console/memory_reserve.h"
#include "console/output_request.h"
#include "console/printer_channel.h"
#include "console/text_screen.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

// The pause before the key wait. It stands for the PC's busy count: keys still arriving just
// after the end (one held down, the rest of one being typed) come in meanwhile and are
// dropped with the others, so that only a key pressed for the wait ends it.
constexpr int kPauseBeforeKeyWaitMs = 200;

// Runs `step`; the end it threw, if any. An allocation refused in it ends it as "Out of
// memory", reported at its step.
std::optional<RunEnd> EndOf(const std::function<void()>& step, const CallerPlace& caller) {
  try {
    step();
  } catch (const RunEnd& end) {
    return end;
  } catch (const std::bad_alloc&) {
    return OutOfMemoryEnd(caller);
  }
  return std::nullopt;
}

// The normal end and the break finish the printer (a spooler waited for) before the ending
// sequence, so that a printer that failed still ends the run with its report; the break
// writes "*Break*" at the cursor first, and a printer's report then stands below it.
RunEnd FinishPrinter(const RunEnd& end) {
  std::optional<RunEnd> failed = EndOf(
      [&end] {
        if (end.cause == EndCause::Break) {
          DiscardTypeAhead();
          WriteDirect(kBreakText);
        }
        FinishPrinterChannel(end.step);
      },
      end.step);
  return failed ? *failed : end;
}

// The one-line report of a failure, after the request under way is dropped.
void WriteReport(const RunEnd& end) {
  AbandonOutputRequest();
  char report[kReportSize];
  WriteDirect({report, BuildReport(end.code, LocationOf(end.step), report)});
  NoteEnding(end.step, true);
}

// The key wait of a run that did not end normally, on a console: the line, the pause, then
// one key unseen; what was typed before it is dropped, and what follows it too.
void AwaitKeyAtEnd() {
  WriteDirect("\r\n");
  WriteDirect(kKeyWaitText);
  Screen().image.cursor_visible = true;
  Pause(kPauseBeforeKeyWaitMs);
  DiscardTypeAhead();
  ReadKey();
  DiscardTypeAhead();
  WriteDirect("\r\n");
}

// The ending sequence shared by all three ends.
void RunEnding(EndCause cause) {
  CloseAllFiles();
  ClosePrinterChannel();
  if (cause != EndCause::Normal && InputIsConsole() && OutputIsConsole()) AwaitKeyAtEnd();
  Screen().image.cursor_visible = true;
  PresentScreen();
}

}  // namespace

void StartConsole(const platform::ConsoleFacts& facts) {
  // What a run before left open is closed first (a test's), then all is as at a start.
  CloseAllFiles();
  ClosePrinterChannel();
  console = ConsoleServices{};
  SetConsoleFacts(facts);
  ResetTextScreen(facts.width, facts.height);
  AbandonOutputRequest();
}

RunEnded RunUntilEnd(const std::function<void()>& run, CallerPlace caller) {
  std::optional<RunEnd> end = EndOf(run, caller);
  if (!end) return {};
  NoteEnding(end->step, false);
  if (end->cause != EndCause::Error) end = FinishPrinter(*end);
  if (end->cause == EndCause::Error) WriteReport(*end);
  const bool failed = end->cause == EndCause::Error;
  RunEnded ended{true, failed ? 255 : 0, failed ? static_cast<int>(end->code) : 0};
  // A failure of the ending's own steps just ends the run, as a failure.
  if (EndOf([&end] { RunEnding(end->cause); }, end->step)) ended.exit_status = 255;
  // As at the start of a run, for a run in a process that goes on.
  AbandonOutputRequest();
  ForgetEnding();
  return ended;
}
