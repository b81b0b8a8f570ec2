// terminal_input.h: one thing a terminal sent, as the key decoders hand it on: a key for the
// type-ahead, or an event that is no key (a key down without a PC key, the break, the pause,
// the terminal's answers to the tool's questions).
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace platform {

// A colour as 0xRRGGBB, 8 bits a channel.
using Rgb = uint32_t;

// Reports the terminal sends of its own accord or in answer to a query that is not ours
// (cursor position, focus, mouse, mode reports) yield nothing at all.
enum class InputKind : uint8_t {
  kKey,             // `key` goes to the type-ahead
  kKeyDown,         // a key went down that gives the PC no key (a modifier or lock key alone)
  kBreak,           // Ctrl+Break (Ctrl+Pause)
  kPause,           // the pause key (Pause, Ctrl+NumLock)
  kProtocolAnswer,  // `CSI ? flags u`: the terminal speaks the keyboard protocol
  kDeviceAnswer,    // `CSI ? ... c`: the primary device attributes
  kBackgroundAnswer,  // `OSC 11 ; rgb:...`: the terminal's background colour
};
struct Input {
  InputKind kind = InputKind::kKey;
  Key key;         // for kKey
  Rgb colour = 0;  // for kBackgroundAnswer
  bool operator==(const Input&) const = default;
};
inline Input KeyInput(Key key) { return Input{InputKind::kKey, key}; }
inline Input EventInput(InputKind kind) { return Input{kind, Key{}}; }

}  // namespace platform
