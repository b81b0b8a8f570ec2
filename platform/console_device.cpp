// console_device.cpp: the console on a real terminal: which terminal it is, taking it over
// and giving it back, drawing frames, reading keys, and standard output when redirected.
#include "platform/console_device.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/background_colour.h"
#include "platform/console_shift_state.h"
#include "platform/event_loop.h"
#include "platform/key_decoder.h"
#include "platform/keyboard_protocol.h"
#include "platform/renderer.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_modes.h"

namespace platform {
namespace {

constexpr int kDefaultEscDelayMs = 25;
constexpr size_t kOutputBufferLimit = 4096;
// How often the Linux console's shift state is read while a wait has an end.
constexpr int kShiftPollMs = 25;
// A reading older than this is no baseline for the next wait: it starts anew.
constexpr int kShiftBaselineMs = 100;

// The console as taken over.
struct ConsoleState {
  bool taken = false;        // TakeOverConsole ran and GiveBackConsole has not
  int input_fd = -1;         // the keyboard's terminal, or -1
  int output_fd = -1;        // the display's terminal, or -1
  int opened_fd = -1;        // /dev/tty when opened here, closed at the end
  bool raw = false;          // input_fd is in raw mode and `saved` holds what it was
  termios saved{};
  int esc_delay_ms = kDefaultEscDelayMs;
  Renderer renderer;
  KeyDecoder decoder;
  std::vector<Input> inputs;   // decoded, not yet handed out (what follows a break waits here)
  ProtocolNegotiation keyboard;   // the keyboard protocol asked, on or refused
  BackgroundQuestion background;  // the background colour asked and not come yet
  bool shift_readable = false; // the Linux console tells its shift state
  int shift_state = -1;        // the last reading
  int64_t shift_read_ms = -1;  //   and when it was taken
  std::string prepared_reset;  // what the emergency give-back currently sends
};
ConsoleFacts facts;
ConsoleState console;
std::string output_buffer;  // standard output when it is not the console
int output_error = 0;       // why standard output refused the run's bytes; 0 while it takes them

// Writes all of `data` to `fd`; a descriptor left non-blocking by whoever opened it is waited
// on as a blocking one would be. False when the other side refuses the bytes (errno says why).
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, -1);  // the reader's pace, as a blocking write has it
    } else if (n < 0 && errno != EINTR) {
      return false;
    } else if (n == 0) {
      errno = EIO;
      return false;
    }
  }
  return true;
}

// Hands standard output what it holds; false once it has refused bytes. What it refused has
// nowhere to go and is dropped, and so is all that comes after.
bool DrainOutputBuffer() {
  if (output_error == 0 && !output_buffer.empty()) {
    if (StandardStreamClosed(1)) {
      output_error = EBADF;  // what a write to the closed descriptor would have met
    } else if (!WriteAll(1, output_buffer.data(), output_buffer.size())) {
      output_error = errno;
    }
  }
  output_buffer.clear();
  return output_error == 0;
}

// Standard output refused the run's bytes: the run ends as a failure, the terminal given back
// first. A reader that has gone ends it by SIGPIPE, quietly, as it ends any filter in a
// pipeline, unless the run was started with SIGPIPE ignored; then, and for every other
// refusal, one line on standard error tells why, and the status is 255.
[[noreturn]] void EndOnOutputError() {
  GiveBackConsole();  // also puts back the SIGPIPE disposition found at start
  if (output_error == EPIPE) raise(SIGPIPE);
  std::string line = "nestmate: write error on standard output: ";
  line += std::strerror(output_error);
  line += '\n';
  (void)!write(2, line.data(), line.size());
  _exit(255);
}

// Sends the renderer's bytes to the display.
void FlushTerminal() {
  std::string& out = console.renderer.out;
  if (out.empty()) return;
  // A terminal that is gone takes nothing: its hangup ends the run at the next wait.
  if (console.output_fd >= 0) (void)WriteAll(console.output_fd, out.data(), out.size());
  out.clear();
}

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

// The terminal went away under the tool: give back what can be given back and end, as a
// hangup would.
[[noreturn]] void EndOnHangup() {
  GiveBackConsole();
  FlushOutput();
  _exit(255);
}

// The terminal changed its size: what fits is drawn again at once.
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

// The run continues after a stop: the terminal shows what the shell left there.
void OnResume(Continued how) {
  if (!facts.has_display) return;
  int width, height;
  TerminalSize(console.output_fd, width, height);
  ResizeRenderer(console.renderer, width, height);
  ForgetTerminalState(console.renderer);
  RenderRepaint(console.renderer);
  console.renderer.out += ProtocolAfterContinue(console.keyboard, how == Continued::kGivenBack);
  FlushTerminal();
  PrepareEmergencyReset();
}

// Whether two descriptors are the same terminal (so that what one asks, the other hears).
bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Asks whether the terminal speaks the keyboard protocol, and before that for its
// background colour where there are colours to choose (the device attributes that end the
// one question end the other). Not on the Linux console, which never speaks the protocol
// (its shift state serves instead) and is never light, and only where the answer cannot echo.
void AskTheTerminal() {
  if (!console.raw || console.renderer.caps.linux_cursor) return;
  if (!SameTerminal(console.input_fd, console.output_fd)) return;
  std::string query(AskBackgroundColour(console.background, console.renderer.caps.colors));
  query += AskKeyboardProtocol(console.keyboard, MonotonicMs());
  (void)WriteAll(console.output_fd, query.data(), query.size());
}

// The terminal's answers: a background too light for the PC's colours gets the PC's own
// black screen at once; the keyboard protocol is switched on at its own answer.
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
  console.renderer.out += push;
  FlushTerminal();
  PrepareEmergencyReset();
}

// Hands out the decoded inputs in their order: keys to `keys`, events to `events`; stops
// after a break or the pause key, whose followers wait for the next call (as on the PC,
// where the key after the pause key ends that pause).
void TakeInputs(InputEvents& events, std::vector<Key>& keys) {
  size_t used = 0;
  while (used < console.inputs.size() && !events.break_pressed && !events.pause_pressed) {
    const Input& in = console.inputs[used++];
    switch (in.kind) {
      case InputKind::kKey:
        keys.push_back(in.key);
        events.key_down = true;
        break;
      case InputKind::kKeyDown:
        events.key_down = true;
        break;
      case InputKind::kBreak:
        events.break_pressed = events.key_down = true;
        break;
      case InputKind::kPause:
        events.pause_pressed = events.key_down = true;
        break;
      case InputKind::kProtocolAnswer:
      case InputKind::kDeviceAnswer:
      case InputKind::kBackgroundAnswer:
        TakeAnswer(in);
        break;
    }
  }
  console.inputs.erase(console.inputs.begin(), console.inputs.begin() + static_cast<std::ptrdiff_t>(used));
}

// Reads what has arrived from the keyboard and decodes it; false when the terminal is gone.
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

// A modifier pressed alone sends no byte: on the Linux console its shift state shows it.
// True when a key went down since the last reading.
bool ShiftStateRose() {
  int now = ConsoleShiftState(console.input_fd);
  bool rose = ModifierWentDown(console.shift_state, now);
  console.shift_state = now;
  console.shift_read_ms = MonotonicMs();
  return rose;
}

// What the wait on redirected standard input ended with.
enum class StdinReadiness {
  kReadable,     // a read of standard input will not block (bytes, its end, or its error)
  kInterrupted,  // a signal came, or the keyboard has bytes: the caller looks first
};

// Waits, without end, until standard input can be read, a signal comes (the self-pipe) or
// the keyboard `keyboard_fd` (-1 for none) has bytes or hangs up. A signal already
// pending counts at once, so a break that came just before the wait is not slept through.
StdinReadiness AwaitStdin(int keyboard_fd) {
  for (;;) {
    pollfd fds[3] = {{0, POLLIN, 0}, {SignalPipeFd(), POLLIN, 0}, {keyboard_fd, POLLIN, 0}};
    int n = poll(fds, 3, -1);
    if (n < 0) {
      if (errno == EINTR) return StdinReadiness::kInterrupted;  // a handler ran
      return StdinReadiness::kReadable;  // poll itself failed: let the read tell
    }
    if (fds[1].revents != 0 || fds[2].revents != 0) return StdinReadiness::kInterrupted;
    if (fds[0].revents != 0) return StdinReadiness::kReadable;
  }
}

// The give-back for an exit() that did not pass through ExitProcess.
void GiveBackAtExit() { GiveBackConsole(); }

}  // namespace

void TakeOverConsole() {
  if (console.taken) return;
  console = ConsoleState{};
  facts = ConsoleFacts{};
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
      // No /dev/tty, but one standard stream is a terminal: it serves both ways.
      int fd = console.input_fd >= 0 ? console.input_fd : console.output_fd;
      console.input_fd = console.output_fd = fd;
    }
  }
  facts.has_display = console.input_fd >= 0 && console.output_fd >= 0;
  console.taken = true;
  if (!facts.has_display) {
    console.input_fd = console.output_fd = -1;
    InstallSignalHandlers(-1, -1, nullptr);
    return;
  }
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
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  }
}

const ConsoleFacts& Console() { return facts; }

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

void WriteOutput(const uint8_t* bytes, size_t count) {
  output_buffer.append(reinterpret_cast<const char*>(bytes), count);
  if (output_buffer.size() >= kOutputBufferLimit) FlushOutput();
}

void FlushOutput() {
  if (!DrainOutputBuffer()) EndOnOutputError();
}

ssize_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  FlushTerminal();
  const int keyboard_fd = console.taken ? console.input_fd : -1;
  for (;;) {
    StdinReadiness ready = AwaitStdin(keyboard_fd);
    if (ready == StdinReadiness::kInterrupted) return kInputInterrupted;
    ssize_t n = read(0, bytes, count);
    if (n >= 0) return n;
    // A descriptor shared with a writer that made it non-blocking: wait again, not an end.
    if (errno == EINTR || errno == EAGAIN) continue;
    return 0;
  }
}

InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys) {
  FlushOutput();
  FlushTerminal();
  InputEvents events;
  const int64_t start = MonotonicMs();
  const int64_t deadline = timeout_ms < 0 ? -1 : start + timeout_ms;
  int64_t esc_deadline = KeyPending(console.decoder) ? start + console.esc_delay_ms : -1;
  int input_fd = console.taken ? console.input_fd : -1;
  if (input_fd < 0) {
    events.no_keyboard = true;
    events.break_pressed = TakeBreakSignal();
    return events;
  }
  // Only a wait with an end reads the shift state (that wait is the pause after loading);
  // a wait without end costs nothing.
  const bool watch_shift = console.shift_readable && input_fd >= 0 && timeout_ms > 0;
  if (watch_shift && start - console.shift_read_ms > kShiftBaselineMs) ShiftStateRose();
  for (;;) {
    if (TakeBreakSignal()) events.break_pressed = true;
    if (Continued how = TakeResumeSignal(); how != Continued::kNo) OnResume(how);
    if (TakeResizeSignal()) OnResize();
    TakeInputs(events, keys);
    if (events.break_pressed || events.key_down || events.pause_pressed) break;
    int64_t now = MonotonicMs();
    if (esc_deadline >= 0 && now >= esc_deadline) {
      FlushPendingKeys(console.decoder, console.inputs);
      esc_deadline = -1;
      continue;
    }
    if (deadline >= 0 && now >= deadline && timeout_ms != 0) break;
    int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
    if (esc_deadline >= 0) wait = wait < 0 ? esc_deadline - now : std::min(wait, esc_deadline - now);
    if (watch_shift) wait = wait < 0 ? kShiftPollMs : std::min<int64_t>(wait, kShiftPollMs);
    Readiness ready = PollReady(input_fd, SignalPipeFd(), static_cast<int>(wait));
    if (watch_shift && ShiftStateRose()) events.key_down = true;
    if (ready.signal) DrainSignalPipe();
    if (ready.input) {
      // Everything that has arrived, in blocks, before deciding what it was.
      if (!ReadKeyboard(input_fd)) EndOnHangup();
      esc_deadline = KeyPending(console.decoder) ? MonotonicMs() + console.esc_delay_ms : -1;
    } else if (ready.hangup) {
      EndOnHangup();
    }
    if (timeout_ms == 0) {
      // A look, not a wait: a lone Esc stays pending until the next wait decides it.
      if (TakeBreakSignal()) events.break_pressed = true;
      TakeInputs(events, keys);
      break;
    }
  }
  return events;
}

bool KeyIncomplete() { return console.taken && KeyPending(console.decoder); }

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  FlushOutput();
  FlushTerminal();
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void ExitProcess(int status) {
  GiveBackConsole();
  FlushOutput();
  _exit(status);
}

}  // namespace platform
