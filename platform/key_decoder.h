// key_decoder.h: bytes from the terminal to PC keys: the terminfo key strings, the common
// xterm, rxvt and Linux console forms, the keyboard protocol's key events, Esc told from
// Alt+key, UTF-8 back to code page 437, and the terminal's own reports kept apart from keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/background_colour.h"
#include "platform/keys.h"
#include "platform/terminal_caps.h"

namespace platform {

// The scan code given to keys a PC keyboard has no code for (unknown escape sequences,
// characters outside code page 437); line entry beeps at them.
inline constexpr uint8_t kUnknownKeyScan = 255;
inline constexpr Key kUnknownKey{0, kUnknownKeyScan};

// One thing the terminal sent: a key for the type-ahead, or an event that is no key.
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

// Where the decoder stands in a sequence too long to be a key, whose rest it drops.
enum class Dropping : uint8_t { kNo, kParameters, kIntermediates };

struct KeyDecoder {
  std::vector<std::pair<std::string, Key>> table;  // the terminal's own key strings, sorted
  std::string pending;                             // the start of a key still arriving
  Dropping dropping = Dropping::kNo;               // the rest of an overlong sequence, across reads
};

// The keys without a character that the PC's tables give by modifier.
enum class NamedKey {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBackTab, kCount
};
enum class Modifier { kPlain, kShift, kCtrl, kAlt };
// The PC key for `key` with `modifier`; kUnknownKey where the PC has none.
Key NamedPcKey(NamedKey key, Modifier modifier);

// Builds the table from the terminal's key strings.
void InitKeyDecoder(KeyDecoder& d, const TerminalCaps& caps);
// Decodes `count` bytes after those pending and appends what they were to `out`, in the
// order they came. The start of a longer sequence (Esc alone, a sequence split between
// reads, an unfinished UTF-8 character) stays pending until more bytes come or
// FlushPendingKeys is called.
void DecodeKeys(KeyDecoder& d, const uint8_t* bytes, size_t count, std::vector<Input>& out);
// Whether bytes wait for the rest of their key (or an overlong sequence for its end).
inline bool KeyPending(const KeyDecoder& d) { return !d.pending.empty() || d.dropping != Dropping::kNo; }
// Ends what is pending as if no more bytes follow (after the Esc wait): Esc alone is Esc.
void FlushPendingKeys(KeyDecoder& d, std::vector<Input>& out);
// The PC key for Alt with the ASCII character `ch`.
Key AltKey(uint8_t ch);
// The PC key that types the character `ch` (from UTF-8 or the keyboard protocol's text): its
// code page 437 code; the unknown key where the code page has none, and for the pictures of
// the control codes (the smiley, the heart, the section sign, the arrows...), whose codes
// are control keys (the heart is Ctrl+C, the section sign Ctrl+U): a character typed or
// pasted must not break the run or erase the line.
Key CharacterKey(char32_t ch);

}  // namespace platform
