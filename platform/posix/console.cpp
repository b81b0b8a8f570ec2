// console.cpp: the console's primitives on a real terminal: which terminal it is, its
// settings recorded, raw mode and the questions asked of it and their answers, the writes to
// it, a size change and a continue after a stop, and the process's end.
#include "platform/posix/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/event_loop.h"
#include "platform/posix/shift_state.h"
#include "platform/posix/streams.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminfo.h"

namespace platform {
namespace {

constexpr int kDefaultEscDelayMs = 25;

Terminal terminal;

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
// instead) and is never light, nor of a terminal that cannot place the cursor (written as
// plain lines, it gets no escape sequence at all), and only where the answer cannot echo.
void AskTheTerminal(bool raw, const TerminalCaps& caps) {
  if (!raw || caps.linux_cursor || caps.cup.empty()) return;
  if (!SameTerminal(terminal.input_fd, terminal.output_fd)) return;
  std::string query(AskBackgroundColour(terminal.background, caps.colors));
  query += AskKeyboardProtocol(terminal.keyboard, MonotonicMs());
  (void)WriteAll(terminal.output_fd, query.data(), query.size());
  ExpectAnswers(terminal.decoder);
}

}  // namespace

Terminal& TheTerminal() { return terminal; }

// Whether the user asked for the session's terminal even with both standard streams
// redirected (NESTMATE_CONSOLE=tty), as the PC's console was there whatever was redirected.
bool TerminalAskedFor() {
  const char* wanted = std::getenv("NESTMATE_CONSOLE");
  return wanted != nullptr && std::strcmp(wanted, "tty") == 0;
}

// The console is the terminal that standard input or standard output is, as for any filter:
// where one of them is redirected, the session's /dev/tty serves that way; where both are,
// there is none (unless NESTMATE_CONSOLE=tty asks for /dev/tty all the same). With no
// /dev/tty, the one standard stream that is a terminal serves both ways.
void FindConsole(ConsoleFacts& facts) {
  terminal = Terminal{};
  terminal.esc_delay_ms = kDefaultEscDelayMs;
  facts.input_is_console = isatty(0);
  facts.output_is_console = isatty(1);
  terminal.input_fd = facts.input_is_console ? 0 : -1;
  terminal.output_fd = facts.output_is_console ? 1 : -1;
  const bool a_terminal = facts.input_is_console || facts.output_is_console || TerminalAskedFor();
  if (a_terminal && (terminal.input_fd < 0 || terminal.output_fd < 0)) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
      terminal.opened_fd = tty;
      if (terminal.input_fd < 0) terminal.input_fd = tty;
      if (terminal.output_fd < 0) terminal.output_fd = tty;
    } else if (terminal.input_fd >= 0 || terminal.output_fd >= 0) {
      int fd = terminal.input_fd >= 0 ? terminal.input_fd : terminal.output_fd;
      terminal.input_fd = terminal.output_fd = fd;
    }
  }
  facts.has_display = terminal.input_fd >= 0 && terminal.output_fd >= 0;
}

void CatchSystemEvents() { InstallSignalHandlers(); }

void DisplaySize(int& width, int& height) { TerminalSize(terminal.output_fd, width, height); }

void RecordAsFound() {
  terminal.have_saved = tcgetattr(terminal.input_fd, &terminal.saved) == 0;
  if (terminal.have_saved) terminal.raw = RawModeOf(terminal.saved);
  KeepRawSettings(terminal.input_fd, terminal.have_saved ? &terminal.raw : nullptr);
}

// Raw mode, the Esc wait, the description from terminfo (TERM) with the key decoder on it,
// the Linux console's shift state, and the questions to the terminal.
std::optional<TerminalCaps> TakeOverModes() {
  terminal.esc_delay_ms = EscDelayFromEnvironment();
  TerminalCaps caps = TerminalCapsFromEnvironment();
  InitKeyDecoder(terminal.decoder, caps);
  const bool raw = terminal.have_saved && EnterRawMode(terminal.input_fd, terminal.raw);
  terminal.shift_readable = ConsoleShiftState(terminal.input_fd) >= 0;
  AskTheTerminal(raw, caps);
  return caps;
}

// Before the give-back: the answers still due are read and dropped, for a short while.
void AwaitAnswersDue() {
  if (!AnswersDue(terminal.keyboard) || terminal.input_fd < 0) return;
  const int64_t end = terminal.keyboard.asked_ms + kAnswerWaitMs;
  for (;;) {
    for (const Input& in : TheConsole().inputs) {
      if (in.kind == InputKind::kDeviceAnswer) return;
    }
    int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    Readiness ready = PollReady(terminal.input_fd, -1, static_cast<int>(left));
    if (ready.hangup || (ready.input && !ReadKeyboard(terminal.input_fd))) return;
  }
}

std::string ModesGiveBackBytes() { return std::string(ProtocolGiveBack(terminal.keyboard)); }

void WriteDisplay(std::string_view bytes) {
  // A terminal that is gone takes nothing: its hangup ends the run at the next wait.
  if (terminal.output_fd >= 0) (void)WriteAll(terminal.output_fd, bytes.data(), bytes.size());
}

void WriteDisplayNow(const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(terminal.output_fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void PutBackAsFound() {
  if (terminal.have_saved) RestoreMode(terminal.input_fd, terminal.saved);
}

void StopCatchingSystemEvents() { RemoveSignalHandlers(); }

void LetGoOfConsole() {
  if (terminal.opened_fd >= 0) close(terminal.opened_fd);
  terminal = Terminal{};
}

bool DisplayResized(int& width, int& height) {
  if (!TakeResizeSignal()) return false;
  TerminalSize(terminal.output_fd, width, height);
  return true;
}

// Every frame goes through the renderer on a terminal.
void PresentOwnWay(const ScreenImage&) {}
void RingOwnBell() {}

bool ReadKeyboard(int fd) {
  uint8_t buffer[4096];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    DecodeKeys(terminal.decoder, buffer, static_cast<size_t>(n), TheConsole().inputs);
  } while (static_cast<size_t>(n) == sizeof buffer && PollReady(fd, -1, 0).input);
  return true;
}

void TakeAnswer(const Input& in) {
  Renderer& renderer = TheConsole().renderer;
  if (TakeBackgroundAnswer(terminal.background, in, renderer.caps.colors)) {
    UseBlackScreen(renderer);
    RenderRepaint(renderer);
    PrepareEmergencyReset();  // before the bytes go out, as for every frame
    FlushDisplay();
  }
  if (in.kind == InputKind::kBackgroundAnswer) return;
  std::string_view push = TakeProtocolAnswer(terminal.keyboard, in.kind);
  if (push.empty()) return;
  // The give-back by signal pops the flags before they go out: a signal right after them
  // must not leave the terminal in the protocol.
  PrepareEmergencyReset();
  renderer.out += push;
  FlushDisplay();
}

void OnResize() {
  if (!Console().has_display) return;
  int width, height;
  TerminalSize(terminal.output_fd, width, height);
  RedrawForSize(width, height);
}

void OnResume(Continued how) {
  if (!Console().has_display) return;
  if (TheConsole().lines) {
    RenderLinesAgain(TheConsole().line_renderer);
    PrepareEmergencyReset();
    FlushDisplay();
    return;
  }
  Renderer& renderer = TheConsole().renderer;
  int width, height;
  TerminalSize(terminal.output_fd, width, height);
  ResizeRenderer(renderer, width, height);
  ForgetTerminalState(renderer);
  RenderRepaint(renderer);
  PrepareEmergencyReset();  // before the flags go out again, as at the answer
  renderer.out += ProtocolAfterContinue(terminal.keyboard, how == Continued::kGivenBack);
  FlushDisplay();
}

void ExitNow(int status) { _exit(status); }

}  // namespace platform
