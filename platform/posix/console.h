// console.h: the console as the POSIX machine has it, a terminal: the terminals found for
// the keyboard and the display, their settings as found and the run's, the key decoder, the
// questions asked of the terminal, and the steps one of these files takes for another. The
// take-over's sequence and what every machine keeps are platform/console.h's. For
// platform/posix/ and its tests only.
#pragma once

#include <cstdint>
#include <termios.h>

#include "platform/console.h"
#include "platform/posix/signals.h"
#include "platform/terminal/background_colour.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard_protocol.h"

namespace platform {

// The terminal as taken over.
struct Terminal {
  int input_fd = -1;         // the keyboard's terminal, or -1
  int output_fd = -1;        // the display's terminal, or -1
  int opened_fd = -1;        // /dev/tty when opened here, closed at the end
  bool have_saved = false;   // `saved` holds input_fd's settings as found
  termios saved{};
  termios raw{};             // the settings the run uses
  int esc_delay_ms = 0;      // how long a lone Esc waits to be told from Alt+key
  KeyDecoder decoder;
  ProtocolNegotiation keyboard;   // the keyboard protocol asked, on or refused
  BackgroundQuestion background;  // the background colour asked and not come yet
  bool shift_readable = false; // the Linux console tells its shift state
  int shift_state = -1;        // the last reading
  int64_t shift_read_ms = -1;  //   and when it was taken
};
// The one terminal of the run.
Terminal& TheTerminal();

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

}  // namespace platform
