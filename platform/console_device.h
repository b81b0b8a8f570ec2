// console_device.h: the console under the console services: which terminal (if any) is the
// console, its settings taken over and given back, the screen image drawn on it, the keys
// read from it, the timer, and the signals that stand for PC events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

#include "platform/keys.h"

namespace platform {

// Facts about the console, fixed when it is taken over.
struct ConsoleFacts {
  bool input_is_console = false;   // standard input is a terminal
  bool output_is_console = false;  // standard output is a terminal
  bool has_display = false;        // a terminal to draw on and read keys from (stdio or /dev/tty)
  int width = 80;                  // the display's size at start; 80x25 without a display
  int height = 25;                 //   or when the terminal reports 0
};

// One cell of the text screen: a code page 437 character and a PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// What the text screen hands to the renderer. Rows and columns count from 1.
struct ScreenImage {
  int width = 80;
  int height = 25;
  std::vector<Cell> cells;        // height rows of width cells, row 1 first
  int cursor_row = 1;             // where the visible cursor is drawn
  int cursor_column = 1;          //   (1..width; wrap pending is drawn in column width)
  bool cursor_visible = false;
  bool cursor_half_block = false; // false: underline (overwrite); true: lower-half block (insert)
  int scrolled = 0;               // times rows 1..height-1 scrolled up since the last Present;
                                  //   Present sets it back to 0
};

// Finds the console and takes it over: raw mode, signal handling, terminal description.
// Called once at start; safe without any terminal.
void TakeOverConsole();
const ConsoleFacts& Console();
// Gives back everything TakeOverConsole changed (terminal settings, cursor shape and
// visibility, colours, scroll region); the screen content stays. Safe to call twice.
void GiveBackConsole();

// Sends what changed on the screen since the last call, and flushes. No-op without a display.
void Present(ScreenImage& image);
// Sounds the console bell (at the next Present or flush).
void RingBell();

// Bytes for standard output when it is not the console: buffered, flushed by FlushOutput,
// before every wait for input, and at the end. When standard output refuses them (a full
// disk, a reader that has gone, a descriptor closed at start), the flush ends the run as a
// failure: the terminal given back, then death by SIGPIPE for a reader that has gone, else
// one line on standard error and status 255.
void WriteOutput(const uint8_t* bytes, size_t count);
void FlushOutput();
// What ReadInput gives instead of bytes when a signal came or the keyboard has something.
inline constexpr ssize_t kInputInterrupted = -1;
// Waits for standard input (when it is not the console) and reads up to `count` bytes of it:
// their number, 0 at its end, or kInputInterrupted when a signal came or the keyboard has
// bytes first, so that the caller can look at the keyboard for a break and ask again. The
// wait has no end of its own: a writer that keeps the input open and silent holds it.
ssize_t ReadInput(uint8_t* bytes, size_t count);

// What happened while waiting.
struct InputEvents {
  bool break_pressed = false;  // Ctrl+Break (SIGINT, or Ctrl+Pause where the terminal reports it)
  bool pause_pressed = false;  // the pause key (where the terminal reports it)
  bool key_down = false;       // any key went down, modifiers alone included where they can be seen
  bool no_keyboard = false;    // there is no keyboard: no key can ever come, and nothing waited
};
// Waits for keys, a signal or the timeout (milliseconds; -1 waits without end) and appends
// the decoded keys to `keys`, in the order they were typed. Returns at the first event;
// keys typed after a break or the pause key come with the next call. The terminal's own
// reports and answers are never keys and end no wait. Without a keyboard it returns at once,
// with a break that a signal brought.
InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys);
// Whether the keyboard has sent the start of a key whose rest, or the end of the Esc wait
// that tells a lone Esc, is still due.
bool KeyIncomplete();
// Milliseconds of a monotonic clock.
int64_t MonotonicMs();
// Sleeps without reading keys.
void SleepMs(int ms);

// Ends the process with `status` after GiveBackConsole and a final flush (which ends it as a
// failure instead when standard output refuses the last bytes).
[[noreturn]] void ExitProcess(int status);

}  // namespace platform
