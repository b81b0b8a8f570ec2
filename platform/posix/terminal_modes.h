// terminal_modes.h: the keyboard terminal's settings: raw mode for key-by-key reading,
// and the settings found at start put back exactly.
#pragma once

#include <termios.h>

namespace platform {

// Switches terminal `fd` to `raw`, the raw settings made from its own (RawModeOf). False when
// `fd` is not a terminal.
bool EnterRawMode(int fd, const termios& raw);
// The raw settings made from `settings`: no echo, no signals or flow control from keys, no
// CR/NL translation either way, 8-bit bytes, and reads that return as soon as one byte is there.
termios RawModeOf(const termios& settings);
// Puts `saved` back after the output already written has gone out. Async-signal-safe.
void RestoreMode(int fd, const termios& saved);

}  // namespace platform
