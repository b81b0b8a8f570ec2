// terminal_modes.h: the keyboard terminal's settings: raw mode for key-by-key reading,
// and the settings found at start put back exactly.
#pragma once

#include <termios.h>

namespace platform {

// Reads the settings of terminal `fd` into `saved` and switches it to raw mode: no echo,
// no signals or flow control from keys, no CR/NL translation either way, 8-bit bytes, and
// reads that return as soon as one byte is there. False when `fd` is not a terminal.
bool EnterRawMode(int fd, termios& saved);
// The raw settings made from `settings` (for tests).
termios RawModeOf(const termios& settings);
// Puts `saved` back after the output already written has gone out. Async-signal-safe.
void RestoreMode(int fd, const termios& saved);

}  // namespace platform
