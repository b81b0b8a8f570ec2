// key_decoder.h: bytes from the terminal to PC keys: the terminfo key strings, the common
// xterm, rxvt and Linux console forms, the keyboard protocol's key events, Esc told from
// Alt+key, UTF-8 back to code page 437, and the terminal's own reports kept apart from keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

// Where the decoder stands in a sequence too long to be a key, whose rest it drops.
enum class Dropping : uint8_t { kNo, kParameters, kIntermediates };

struct KeyDecoder {
  std::vector<std::pair<std::string, Key>> table;  // the terminal's own key strings, sorted
  std::string pending;                             // the start of a key still arriving
  Dropping dropping = Dropping::kNo;               // the rest of an overlong sequence, across reads
};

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

}  // namespace platform
