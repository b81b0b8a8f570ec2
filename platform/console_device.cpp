// console_device.cpp: the console on a real terminal: which terminal it is, taking it over
// and giving it back, drawing frames, reading keys, and standard output when redirected.
#include "platform/console_device.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/event_loop.h"
#include "platform/key_decoder.h"
#include "platform/renderer.h"
#include "platform/signals.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_modes.h"

namespace platform {
namespace {

constexpr int kDefaultEscDelayMs = 25;
constexpr size_t kOutputBufferLimit = 4096;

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
  std::string prepared_reset;  // what the emergency give-back currently sends
};
ConsoleFacts facts;
ConsoleState console;
std::string output_buffer;  // standard output when it is not the console

// Writes all of `data` to `fd`, as far as the other side takes it.
void WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal or pipe that is gone: the bytes have nowhere to go
    done += static_cast<size_t>(n);
  }
}

// Sends the renderer's bytes to the display.
void FlushTerminal() {
  std::string& out = console.renderer.out;
  if (out.empty()) return;
  if (console.output_fd >= 0) WriteAll(console.output_fd, out.data(), out.size());
  out.clear();
}

// Keeps the signal handlers' give-back in step with what the terminal shows.
void PrepareEmergencyReset() {
  std::string reset = RenderGiveBack(console.renderer);
  if (reset == console.prepared_reset) return;
  console.prepared_reset = reset;
  SetEmergencyReset(reset);
}

// The terminal's size; 80x25 when it reports none (or 0).
void TerminalSize(int fd, int& width, int& height) {
  winsize ws{};
  width = 80;
  height = 25;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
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
void OnResume() {
  if (!facts.has_display) return;
  int width, height;
  TerminalSize(console.output_fd, width, height);
  ResizeRenderer(console.renderer, width, height);
  ForgetTerminalState(console.renderer);
  RenderRepaint(console.renderer);
  FlushTerminal();
  PrepareEmergencyReset();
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
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  }
}

const ConsoleFacts& Console() { return facts; }

void GiveBackConsole() {
  if (!console.taken) return;
  console.taken = false;
  DisarmEmergencyGiveBack();
  FlushOutput();
  if (facts.has_display) {
    std::string reset = RenderGiveBack(console.renderer);
    console.renderer.out += reset;
    FlushTerminal();
    if (console.raw) RestoreMode(console.input_fd, console.saved);
  }
  RemoveSignalHandlers();
  if (console.opened_fd >= 0) close(console.opened_fd);
  console.opened_fd = console.input_fd = console.output_fd = -1;
  console.raw = false;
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
  if (output_buffer.empty()) return;
  WriteAll(1, output_buffer.data(), output_buffer.size());
  output_buffer.clear();
}

ssize_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  FlushTerminal();
  for (;;) {
    ssize_t n = read(0, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : n;
  }
}

InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys) {
  FlushOutput();
  FlushTerminal();
  InputEvents events;
  size_t keys_before = keys.size();
  const int64_t start = MonotonicMs();
  const int64_t deadline = timeout_ms < 0 ? -1 : start + timeout_ms;
  int64_t esc_deadline = KeyPending(console.decoder) ? start + console.esc_delay_ms : -1;
  int input_fd = console.taken ? console.input_fd : -1;
  if (input_fd < 0 && SignalPipeFd() < 0 && timeout_ms < 0) return events;  // nothing can come
  for (;;) {
    if (TakeBreakSignal()) events.break_pressed = true;
    if (TakeResumeSignal()) OnResume();
    if (TakeResizeSignal()) OnResize();
    if (events.break_pressed || keys.size() > keys_before) break;
    int64_t now = MonotonicMs();
    if (esc_deadline >= 0 && now >= esc_deadline) {
      FlushPendingKeys(console.decoder, keys);
      esc_deadline = -1;
      continue;
    }
    if (deadline >= 0 && now >= deadline && timeout_ms != 0) break;
    int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
    if (esc_deadline >= 0) wait = wait < 0 ? esc_deadline - now : std::min(wait, esc_deadline - now);
    Readiness ready = PollReady(input_fd, SignalPipeFd(), static_cast<int>(wait));
    if (ready.signal) DrainSignalPipe();
    if (ready.input) {
      // Everything that has arrived, in blocks, before deciding what it was.
      uint8_t buffer[4096];
      ssize_t n;
      do {
        n = read(input_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n <= 0) EndOnHangup();
        DecodeKeys(console.decoder, buffer, static_cast<size_t>(n), keys);
      } while (static_cast<size_t>(n) == sizeof buffer && PollReady(input_fd, -1, 0).input);
      esc_deadline = KeyPending(console.decoder) ? MonotonicMs() + console.esc_delay_ms : -1;
    } else if (ready.hangup) {
      EndOnHangup();
    }
    if (timeout_ms == 0) {
      // A look, not a wait: a lone Esc stays pending until the next wait decides it.
      if (TakeBreakSignal()) events.break_pressed = true;
      break;
    }
  }
  events.key_down = keys.size() > keys_before;
  return events;
}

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
