// kitty_keys.h: the extended keyboard protocol that some terminals speak (kitty, foot,
// WezTerm, Ghostty): the bytes that ask for it, switch it on and off, and its key events
// decoded to PC keys.
#pragma once

#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace platform {

// Asks whether the terminal speaks the protocol, then for the device attributes: a terminal
// that speaks it answers the first before the second; one that does not answers only the
// second, so its answer ends the question.
inline constexpr std::string_view kKeyboardQuery = "\x1b[?u\x1b[c";
// The flags pushed once the terminal has answered (see kitty_keys.cpp for why these):
// disambiguate (1), alternate keys (4), every key as an escape code (8), the text (16).
inline constexpr int kKeyboardFlags = 1 | 4 | 8 | 16;
inline constexpr std::string_view kKeyboardPush = "\x1b[>29u";
// Puts back the flags that were in force before the push.
inline constexpr std::string_view kKeyboardPop = "\x1b[<u";

// The parameters of a CSI sequence: up to three fields separated by ';', each with
// subfields separated by ':'. An empty field or subfield reads as 0.
struct CsiFields {
  static constexpr int kFields = 3;
  static constexpr int kSubfields = 16;
  int count = 0;                         // fields present (0 when there are no parameters)
  int sub_count[kFields] = {};           // subfields present in each field
  int value[kFields][kSubfields] = {};
  // The first subfield of field `f`, or `otherwise` when absent or empty.
  int At(int f, int otherwise = 0) const { return f < count && value[f][0] ? value[f][0] : otherwise; }
};
// Splits `params` (digits, ';' and ':'); false for anything else or too many fields.
bool ParseCsiFields(std::string_view params, CsiFields& fields);

// The modifiers of a key event, from its modifier parameter (1 + the bits: shift 1, alt 2,
// ctrl 4, super 8 (meta in the older xterm forms), hyper 16, meta 32, Caps Lock 64, Num Lock 128).
struct KeyModifiers {
  bool shift = false;
  bool alt = false;    // alt or meta
  bool ctrl = false;
  bool super = false;  // super or hyper: no PC key has them
  bool caps_lock = false;
  bool num_lock = false;
};
KeyModifiers ModifiersOf(int parameter);
// The event type of a key event: 1 press, 2 repeat, 3 release.
inline constexpr int kKeyRelease = 3;

// Appends what the protocol's key event `CSI fields u` is on a PC: a key, a key-down
// without a key, the break or the pause key; nothing for a key release.
void DecodeProtocolKey(const CsiFields& fields, std::vector<Input>& out);

}  // namespace platform
