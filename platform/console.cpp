// console.cpp: the console taken over and given back in one sequence for every machine, the
// emergency give-back prepared for the ends that need no memory, frames and the bell, and
// the process's ends, over each machine's primitives (console.h).
#include "platform/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/printer_device.h"
#include "platform/standard_streams.h"

namespace platform {
namespace {

constexpr int kHangupStatus = 255;

ConsoleState console;

EmergencyGiveBackState emergency;

// The bytes that give the display back: the renderer's, a line end where its cursor stands
// past the first column (the shell's prompt after the tool then starts on a line of its
// own), and what the modes add.
std::string GiveBackBytes() {
  std::string bytes;
  if (console.renders) {
    bytes = RenderGiveBack(console.renderer);
    if (console.renderer.end_row >= 0 && console.renderer.end_col > 0) bytes += "\r\n";
  }
  if (console.lines) bytes = LinesGiveBack(console.line_renderer);
  bytes += ModesGiveBackBytes();
  return bytes;
}

// A frame as plain lines, for the new width where the display changed its size.
void PresentLines(const ScreenImage& image) {
  int width, height;
  if (DisplayResized(width, height)) ResizeLines(console.line_renderer, width);
  console.frame = image;
  RenderLines(console.line_renderer, console.frame);
  PrepareEmergencyReset();  // before the bytes go out, as for every frame
  FlushDisplay();
}

// The give-back for an exit() that did not pass through ExitProcess.
void GiveBackAtExit() { GiveBackConsole(); }

// Takes over the display found: what it has recorded first, the emergency give-back armed,
// then its modes and the renderer on them.
void TakeOverDisplay() {
  DisplaySize(console.facts.width, console.facts.height);
  RecordAsFound();
  emergency.size[0] = emergency.size[1] = 0;  // nothing drawn yet: nothing to reset
  // From here on every end puts back what was recorded, and a continue after a stop takes the
  // console again, also while its modes are still being set.
  emergency.armed = true;
  emergency.held = true;
  std::optional<TerminalCaps> caps = TakeOverModes();
  // A description that cannot place the cursor cannot show a screen: its text goes out as
  // lines, as redirected output has it.
  console.lines = caps && caps->cup.empty();
  console.renders = caps && !console.lines;
  if (console.renders) InitRenderer(console.renderer, std::move(*caps), console.facts.width, console.facts.height);
  if (console.lines) {
    InitLineRenderer(console.line_renderer, console.facts.width, caps->wraps_at_margin && !caps->wrap_deferred);
  }
  PrepareEmergencyReset();
}

}  // namespace

ConsoleState& TheConsole() { return console; }

const ConsoleFacts& Console() { return console.facts; }

ConsoleFacts TakeOverConsole() {
  if (console.taken) return console.facts;
  console = ConsoleState{};
  FindConsole(console.facts);
  console.taken = true;
  CatchSystemEvents();
  if (!console.facts.has_display) {
    LetGoOfConsole();
    return console.facts;
  }
  TakeOverDisplay();
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  return console.facts;
}

void GiveBackConsole() {
  if (!console.taken) return;
  if (console.facts.has_display) AwaitAnswersDue();  // before disarming: an end meanwhile still gives back
  console.taken = false;
  emergency.held = false;  // first: a continue from now on leaves the console as the give-back puts it
  (void)DrainOutputBuffer();  // a refusal ends the run after this give-back (FlushOutput)
  if (console.facts.has_display) {
    WriteDisplay(GiveBackBytes());
    PutBackAsFound();
  }
  // Disarmed only once all is put back: an end that comes while the give-back is under way
  // (a signal, or the console's close on its control thread) gives it all back itself.
  emergency.armed = false;
  StopCatchingSystemEvents();
  LetGoOfConsole();
  console.inputs.clear();
}

void EmergencyGiveBack() {
  if (!emergency.armed.exchange(false)) return;
  const int which = emergency.current;
  WriteDisplayNow(emergency.bytes[which], emergency.size[which]);
  PutBackAsFound();
}

void PrepareEmergencyReset() {
  std::string reset = GiveBackBytes();
  if (reset == console.prepared_reset) return;
  console.prepared_reset = reset;
  // Written into the buffer not in use, then switched to: a handler sees one whole set. CAN
  // first: it ends any escape sequence that a cut-off frame left open.
  const int next = 1 - emergency.current;
  const size_t n = std::min(reset.size(), sizeof emergency.bytes[0] - 1);
  emergency.bytes[next][0] = '\x18';
  std::memcpy(emergency.bytes[next] + 1, reset.data(), n);
  emergency.size[next] = n == 0 ? 0 : n + 1;
  emergency.current = next;
}

bool EmergencyArmed() { return emergency.armed; }

void ArmEmergencyGiveBack() { emergency.armed = true; }

bool ConsoleHeld() { return emergency.held; }

void FlushDisplay() {
  std::string& out = console.lines ? console.line_renderer.out : console.renderer.out;
  if (out.empty()) return;
  WriteDisplay(out);
  out.clear();
}

void RedrawForSize(int width, int height) {
  if (console.lines) {
    ResizeLines(console.line_renderer, width);  // what is written stays
    return;
  }
  if (width == console.renderer.term_width && height == console.renderer.term_height) return;
  ResizeRenderer(console.renderer, width, height);
  RenderRepaint(console.renderer);
  PrepareEmergencyReset();  // before the bytes go out, as for every frame
  FlushDisplay();
}

void Present(const ScreenImage& image) {
  if (!console.facts.has_display || !console.taken) return;
  if (console.lines) {
    PresentLines(image);
    return;
  }
  if (!console.renders) {
    PresentOwnWay(image);
    return;
  }
  // A size change since the last wait: this frame is drawn for the new size.
  int width, height;
  if (DisplayResized(width, height) &&
      (width != console.renderer.term_width || height != console.renderer.term_height)) {
    ResizeRenderer(console.renderer, width, height);
  }
  console.frame = image;  // drawn from a copy, whose scrolls the renderer counts off
  RenderFrame(console.renderer, console.frame);
  // The give-back by signal knows of what the frame changes (a cursor shape, say) before the
  // frame goes out: an end as its write returns must put that back too.
  PrepareEmergencyReset();
  FlushDisplay();
}

void RingBell() {
  if (!console.facts.has_display || !console.taken) return;
  if (console.lines) {
    RenderLineBell(console.line_renderer);
  } else if (console.renders) {
    RenderBell(console.renderer);
  } else {
    RingOwnBell();
  }
}

void EndOnHangup() {
  GiveBackConsole();
  EndSpoolerAtLastDitch();
  FlushOutput();
  ExitNow(kHangupStatus);
}

void ExitProcess(int status) {
  GiveBackConsole();
  FlushOutput();
  ExitNow(status);
}

}  // namespace platform
