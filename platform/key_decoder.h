// key_decoder.h: bytes from the terminal to PC keys: the terminfo key strings, the common
// xterm, rxvt and Linux console forms, Esc told from Alt+key, and UTF-8 back to code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal_caps.h"

namespace platform {

// The scan code given to keys a PC keyboard has no code for (unknown escape sequences,
// characters outside code page 437); line entry beeps at them.
inline constexpr uint8_t kUnknownKeyScan = 255;
inline constexpr Key kUnknownKey{0, kUnknownKeyScan};

struct KeyDecoder {
  std::vector<std::pair<std::string, Key>> table;  // the terminal's own key strings, sorted
  std::string pending;                             // the start of a key still arriving
};

// Builds the table from the terminal's key strings.
void InitKeyDecoder(KeyDecoder& d, const TerminalCaps& caps);
// Decodes `count` bytes after those pending and appends the finished keys to `keys`. The
// start of a longer sequence (Esc alone, a sequence split between reads, an unfinished
// UTF-8 character) stays pending until more bytes come or FlushPendingKeys is called.
void DecodeKeys(KeyDecoder& d, const uint8_t* bytes, size_t count, std::vector<Key>& keys);
// Whether bytes wait for the rest of their key.
inline bool KeyPending(const KeyDecoder& d) { return !d.pending.empty(); }
// Ends what is pending as if no more bytes follow (after the Esc wait): Esc alone is Esc.
void FlushPendingKeys(KeyDecoder& d, std::vector<Key>& keys);
// The PC key for Alt with the ASCII character `ch`.
Key AltKey(uint8_t ch);

}  // namespace platform
