// console.cpp: the console on a real terminal: which terminal it is, taking it over
// and giving it back, the questions asked of it and its answers, drawing frames, a size
// change and a continue after a stop, and the process's end.
#include "platform/posix/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/event_loop.h"
#include "platform/posix/printer.h"
#include "platform/posix/shift_state.h"
#include "platform/posix/streams.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminfo.h"

namespace platform {
namespace {

constexpr int kDefaultEscDelayMs = 25;

ConsoleFacts facts;
ConsoleState console;

// The bytes that give the terminal back: the renderer's, and the keyboard flags popped.
std::string GiveBackBytes() {
  std::string bytes = RenderGiveBack(console.renderer);
  bytes += ProtocolGiveBack(console.keyboard);
  return bytes;
}

// Keeps the signal handlers' give-back in step with what the terminal shows.
void PrepareEmergencyReset() {
  std::string reset = GiveBackBytes();
  if (reset == console.prepared_reset) return;
  console.prepared_reset = reset;
  SetEmergencyReset(reset);
}

// The terminal's size; 80x25 when it reports none (or 0). A row or column beyond 255 can never
// be addressed by the text screen, so a larger report counts as 255.
void TerminalSize(int fd, int& width, int& height) {
  constexpr int kLargest = 255;
  winsize ws{};
  width = 80;
  height = 25;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = std::min<int>(ws.ws_col, kLargest);
    height = std::min<int>(ws.ws_row, kLargest);
  }
}

// The Esc wait in milliseconds: ESCDELAY when it is a number, else the default.
int EscDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms < 0) return kDefaultEscDelayMs;
  return static_cast<int>(std::min(ms, 10000L));
}

// Whether two descriptors are the same terminal (so that what one asks, the other hears).
bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Asks for the terminal's background colour where there are colours to choose, then whether
// it speaks the keyboard protocol (the device attributes that end the one question end the
// other). Not on the Linux console, which never speaks the protocol (its shift state serves
// instead) and is never light, and only where the answer cannot echo.
void AskTheTerminal() {
  if (!console.raw || console.renderer.caps.linux_cursor) return;
  if (!SameTerminal(console.input_fd, console.output_fd)) return;
  std::string query(AskBackgroundColour(console.background, console.renderer.caps.colors));
  query += AskKeyboardProtocol(console.keyboard, MonotonicMs());
  (void)WriteAll(console.output_fd, query.data(), query.size());
}

// Before the give-back: the answers still due are read and dropped, for a short while.
void AwaitAnswers() {
  if (!AnswersDue(console.keyboard) || console.input_fd < 0) return;
  const int64_t end = console.keyboard.asked_ms + kAnswerWaitMs;
  for (;;) {
    for (const Input& in : console.inputs) {
      if (in.kind == InputKind::kDeviceAnswer) return;
    }
    int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    Readiness ready = PollReady(console.input_fd, -1, static_cast<int>(left));
    if (ready.hangup || (ready.input && !ReadKeyboard(console.input_fd))) return;
  }
}

// Which terminals are the keyboard and the display: standard input and output where they are
// terminals, else the session's /dev/tty; with no /dev/tty, the one standard stream that is a
// terminal serves both ways.
void FindTerminals() {
  facts.input_is_console = isatty(0);
  facts.output_is_console = isatty(1);
  console.input_fd = facts.input_is_console ? 0 : -1;
  console.output_fd = facts.output_is_console ? 1 : -1;
  if (console.input_fd < 0 || console.output_fd < 0) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
      console.opened_fd = tty;
      if (console.input_fd < 0) console.input_fd = tty;
      if (console.output_fd < 0) console.output_fd = tty;
    } else if (console.input_fd >= 0 || console.output_fd >= 0) {
      int fd = console.input_fd >= 0 ? console.input_fd : console.output_fd;
      console.input_fd = console.output_fd = fd;
    }
  }
  facts.has_display = console.input_fd >= 0 && console.output_fd >= 0;
}

// Takes over the terminal found: its size and description, raw mode, the signals, the
// questions to it.
void TakeOverTerminal() {
  TerminalSize(console.output_fd, facts.width, facts.height);
  console.esc_delay_ms = EscDelayFromEnvironment();
  TerminalCaps caps = TerminalCapsFromEnvironment();
  InitKeyDecoder(console.decoder, caps);
  InitRenderer(console.renderer, std::move(caps), facts.width, facts.height);
  console.raw = tcgetattr(console.input_fd, &console.saved) == 0;
  InstallSignalHandlers(console.output_fd, console.input_fd, console.raw ? &console.saved : nullptr);
  if (console.raw) console.raw = EnterRawMode(console.input_fd, console.saved);
  console.shift_readable = ConsoleShiftState(console.input_fd) >= 0;
  AskTheTerminal();
}

// The give-back for an exit() that did not pass through ExitProcess.
void GiveBackAtExit() { GiveBackConsole(); }

}  // namespace

ConsoleState& TheConsole() { return console; }

const ConsoleFacts& Console() { return facts; }

void FlushTerminal() {
  std::string& out = console.renderer.out;
  if (out.empty()) return;
  // A terminal that is gone takes nothing: its hangup ends the run at the next wait.
  if (console.output_fd >= 0) (void)WriteAll(console.output_fd, out.data(), out.size());
  out.clear();
}

bool ReadKeyboard(int fd) {
  uint8_t buffer[4096];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    DecodeKeys(console.decoder, buffer, static_cast<size_t>(n), console.inputs);
  } while (static_cast<size_t>(n) == sizeof buffer && PollReady(fd, -1, 0).input);
  return true;
}

void TakeAnswer(const Input& in) {
  if (TakeBackgroundAnswer(console.background, in, console.renderer.caps.colors)) {
    UseBlackScreen(console.renderer);
    RenderRepaint(console.renderer);
    FlushTerminal();
    PrepareEmergencyReset();
  }
  if (in.kind == InputKind::kBackgroundAnswer) return;
  std::string_view push = TakeProtocolAnswer(console.keyboard, in.kind);
  if (push.empty()) return;
  // The give-back by signal pops the flags before they go out: a signal right after them
  // must not leave the terminal in the protocol.
  PrepareEmergencyReset();
  console.renderer.out += push;
  FlushTerminal();
}

void OnResize() {
  if (!facts.has_display) return;
  int width, height;
  TerminalSize(console.output_fd, width, height);
  if (width == console.renderer.term_width && height == console.renderer.term_height) return;
  ResizeRenderer(console.renderer, width, height);
  RenderRepaint(console.renderer);
  FlushTerminal();
  PrepareEmergencyReset();
}

void OnResume(Continued how) {
  if (!facts.has_display) return;
  int width, height;
  TerminalSize(console.output_fd, width, height);
  ResizeRenderer(console.renderer, width, height);
  ForgetTerminalState(console.renderer);
  RenderRepaint(console.renderer);
  PrepareEmergencyReset();  // before the flags go out again, as at the answer
  console.renderer.out += ProtocolAfterContinue(console.keyboard, how == Continued::kGivenBack);
  FlushTerminal();
}

void EndOnHangup() {
  GiveBackConsole();
  EndSpoolerAtLastDitch();
  FlushOutput();
  _exit(255);
}

ConsoleFacts TakeOverConsole() {
  if (console.taken) return facts;
  console = ConsoleState{};
  console.esc_delay_ms = kDefaultEscDelayMs;
  facts = ConsoleFacts{};
  FindTerminals();
  console.taken = true;
  if (!facts.has_display) {
    console.input_fd = console.output_fd = -1;
    InstallSignalHandlers(-1, -1, nullptr);
    return facts;
  }
  TakeOverTerminal();
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  }
  return facts;
}

void GiveBackConsole() {
  if (!console.taken) return;
  if (facts.has_display) AwaitAnswers();  // before disarming: a signal meanwhile still gives back
  console.taken = false;
  DisarmEmergencyGiveBack();
  (void)DrainOutputBuffer();  // a refusal ends the run after this give-back (FlushOutput)
  if (facts.has_display) {
    console.renderer.out += GiveBackBytes();
    FlushTerminal();
    if (console.raw) RestoreMode(console.input_fd, console.saved);
  }
  RemoveSignalHandlers();
  if (console.opened_fd >= 0) close(console.opened_fd);
  console.opened_fd = console.input_fd = console.output_fd = -1;
  console.raw = false;
  console.keyboard = ProtocolNegotiation{};
  console.inputs.clear();
}

void Present(ScreenImage& image) {
  if (!facts.has_display || !console.taken) {
    image.scrolled = 0;
    return;
  }
  if (TakeResizeSignal()) {
    // A size change since the last wait: this frame is drawn for the new size.
    int width, height;
    TerminalSize(console.output_fd, width, height);
    if (width != console.renderer.term_width || height != console.renderer.term_height) {
      ResizeRenderer(console.renderer, width, height);
    }
  }
  RenderFrame(console.renderer, image);
  FlushTerminal();
  PrepareEmergencyReset();
}

void RingBell() {
  if (facts.has_display && console.taken) RenderBell(console.renderer);
}

void ExitProcess(int status) {
  GiveBackConsole();
  FlushOutput();
  _exit(status);
}

void ExitNow(int status) { _exit(status); }

}  // namespace platform
