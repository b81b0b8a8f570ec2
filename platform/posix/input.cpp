// input.cpp: the waits for input on a terminal: keys, the break and the pause key, the
// Esc wait, the Linux console's shift state for a modifier pressed alone, a size change or a
// continue met on the way, and redirected standard input with the keyboard watched beside it.
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/input_handout.h"
#include "platform/posix/console.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/shift_state.h"

namespace platform {
namespace {

// How often the Linux console's shift state is read while a wait has an end.
constexpr int kShiftPollMs = 25;
// A reading older than this is no baseline for the next wait: it starts anew.
constexpr int kShiftBaselineMs = 100;

// When the terminal's answer under way counts as cut short (its last bytes came
// kAnswerSilenceMs before); -1 while no answer is under way. Across waits: the silence runs
// from the answer's last bytes, not from the wait's start.
int64_t answer_cut_ms = -1;

// Sets the end of the answer's silence after bytes came at `now`.
void NoteAnswerBytes(int64_t now) {
  answer_cut_ms = AnswerPending(TheTerminal().decoder) ? now + kAnswerSilenceMs : -1;
}

// The nearer of two moments, -1 standing for none.
int64_t Nearer(int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Hands out the decoded inputs in their order; the terminal's answers are taken here.
void TakeInputs(InputEvents& events, std::vector<Key>& keys) {
  HandOutInputs(TheConsole().inputs, events, keys, TakeAnswer);
}

// A modifier pressed alone sends no byte: on the Linux console its shift state shows it.
// True when a key went down since the last reading.
bool ShiftStateRose() {
  Terminal& terminal = TheTerminal();
  int now = ConsoleShiftState(terminal.input_fd);
  bool rose = ModifierWentDown(terminal.shift_state, now);
  terminal.shift_state = now;
  terminal.shift_read_ms = MonotonicMs();
  return rose;
}

// The wait's end in milliseconds for poll: the nearest of the deadline, the decoder's (the
// Esc wait's end, an answer's silence) and, while the shift state is watched, its next
// reading; -1 for none.
int WaitLeft(int64_t now, int64_t deadline, int64_t decoder_deadline, bool watch_shift) {
  int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
  if (decoder_deadline >= 0) {
    int64_t left = std::max<int64_t>(decoder_deadline - now, 0);
    wait = wait < 0 ? left : std::min(wait, left);
  }
  if (watch_shift) wait = wait < 0 ? kShiftPollMs : std::min<int64_t>(wait, kShiftPollMs);
  return static_cast<int>(wait);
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

}  // namespace

InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys) {
  FlushOutput();
  FlushDisplay();
  Terminal& terminal = TheTerminal();
  InputEvents events;
  const int64_t start = MonotonicMs();
  const int64_t deadline = timeout_ms < 0 ? -1 : start + timeout_ms;
  int64_t esc_deadline = KeyPending(terminal.decoder) ? start + terminal.esc_delay_ms : -1;
  if (!AnswerPending(terminal.decoder)) answer_cut_ms = -1;
  else if (answer_cut_ms < 0) NoteAnswerBytes(start);  // begun by bytes read elsewhere
  int input_fd = TheConsole().taken ? terminal.input_fd : -1;
  if (input_fd < 0) {
    // Nothing to wait for; a signal's wake-up is taken all the same, so that the wait on
    // redirected standard input does not find it again and again.
    DrainSignalPipe();
    events.no_keyboard = true;
    events.break_pressed = TakeBreakSignal();
    return events;
  }
  // Only a wait with an end reads the shift state (that wait is the pause after loading);
  // a wait without end costs nothing.
  const bool watch_shift = terminal.shift_readable && timeout_ms > 0;
  if (watch_shift && start - terminal.shift_read_ms > kShiftBaselineMs) ShiftStateRose();
  for (;;) {
    if (TakeBreakSignal()) events.break_pressed = true;
    if (Continued how = TakeResumeSignal(); how != Continued::kNo) OnResume(how);
    if (TakeResizeSignal()) OnResize();
    TakeInputs(events, keys);
    if (events.break_pressed || events.key_down || events.pause_pressed) break;
    int64_t now = MonotonicMs();
    if (esc_deadline >= 0 && now >= esc_deadline) {
      FlushPendingKeys(terminal.decoder, TheConsole().inputs);
      esc_deadline = -1;
      if (!AnswerPending(terminal.decoder)) answer_cut_ms = -1;
      continue;
    }
    if (answer_cut_ms >= 0 && now >= answer_cut_ms) {
      DropCutShortAnswer(terminal.decoder);
      answer_cut_ms = -1;
      continue;
    }
    if (deadline >= 0 && now >= deadline && timeout_ms != 0) break;
    const int64_t decoder_deadline = Nearer(esc_deadline, answer_cut_ms);
    Readiness ready = PollReady(input_fd, SignalPipeFd(), WaitLeft(now, deadline, decoder_deadline, watch_shift));
    if (watch_shift && ShiftStateRose()) events.key_down = true;
    if (ready.signal) DrainSignalPipe();
    if (ready.input) {
      // Everything that has arrived, in blocks, before deciding what it was.
      if (!ReadKeyboard(input_fd)) EndOnHangup();
      const int64_t read_ms = MonotonicMs();
      esc_deadline = KeyPending(terminal.decoder) ? read_ms + terminal.esc_delay_ms : -1;
      NoteAnswerBytes(read_ms);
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

bool KeyIncomplete() { return TheConsole().taken && KeyPending(TheTerminal().decoder); }

std::ptrdiff_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  FlushDisplay();
  const int keyboard_fd = TheConsole().taken ? TheTerminal().input_fd : -1;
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

}  // namespace platform
