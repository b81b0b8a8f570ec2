// console.h: the console as the POSIX files of the platform share it: the terminals
// found for the keyboard and the display, their settings as found, the renderer and the key
// decoder on them, the questions asked of the terminal, and the steps one of these files
// takes for another. For platform/posix_*.cpp and their tests only.
#pragma once

#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

#include "platform/terminal/background_colour.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard_protocol.h"
#include "platform/platform.h"
#include "platform/posix/signals.h"
#include "platform/terminal/renderer.h"

namespace platform {

// The console as taken over.
struct ConsoleState {
  bool taken = false;        // TakeOverConsole ran and GiveBackConsole has not
  int input_fd = -1;         // the keyboard's terminal, or -1
  int output_fd = -1;        // the display's terminal, or -1
  int opened_fd = -1;        // /dev/tty when opened here, closed at the end
  bool raw = false;          // input_fd is in raw mode and `saved` holds what it was
  termios saved{};
  int esc_delay_ms = 0;      // how long a lone Esc waits to be told from Alt+key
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
// The one console of the run.
ConsoleState& TheConsole();
// The facts found at the take-over (for tests too).
const ConsoleFacts& Console();

// Sends the renderer's bytes to the display.
void FlushTerminal();
// Reads what has arrived from the keyboard `fd` and decodes it; false when the terminal is gone.
bool ReadKeyboard(int fd);
// One of the terminal's answers to the take-over's questions (kProtocolAnswer, kDeviceAnswer
// or kBackgroundAnswer): the black screen where the background is too light, the keyboard
// protocol switched on at its own answer.
void TakeAnswer(const Input& answer);
// The terminal changed its size: what fits is drawn again at once.
void OnResize();
// The run continues after a stop: the terminal shows what the shell left there.
void OnResume(Continued how);
// The terminal went away under the tool: give back what can be given back and end, as a
// hangup would.
[[noreturn]] void EndOnHangup();

}  // namespace platform
