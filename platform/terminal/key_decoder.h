// key_decoder.h: bytes from the terminal to PC keys: the terminfo key strings, the common
// xterm, rxvt and Linux console forms, the keyboard protocol's key events, Esc told from
// Alt+key, UTF-8 back to code page 437 (any other byte as its own code), and the terminal's
// answers and reports kept apart from keys, whole, whatever they hold.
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

// What the terminal is sending when it answers: a string (OSC, DCS, SOS, PM, APC) or a report
// (a CSI sequence with a private marker, or any 8-bit CSI), in 7-bit or 8-bit form.
enum class AnswerKind : uint8_t { kNone, kString, kReport };
// An answer begun and not ended. Nothing of it is ever a key.
struct Answer {
  AnswerKind kind = AnswerKind::kNone;
  bool eight_bit = false;  // begun by a C1 byte: the C1 string terminator ends it, C1 introducers nest in it
  bool after_esc = false;  // a string's last byte so far is an Esc: a terminator or an introducer may follow
  bool nested = false;     // a string begun inside it: what it says is no answer of ours
  bool dropped = false;    // longer than the decoder holds: what it says is lost
  int depth = 0;           // strings begun and not ended, its own included
  std::string text;        // its introducer as the letter after Esc, then what it says, up to a bound
};

// How long the terminal may fall silent inside an answer before it counts as cut short and
// is dropped: far longer than any terminal takes between the bytes of one answer (sent in one
// write), far shorter than anyone takes to see the screen and type.
inline constexpr int kAnswerSilenceMs = 200;

struct KeyDecoder {
  std::vector<std::pair<std::string, std::string>> strings;  // the description's key strings by
                                                   //   capability, until the table is made
  bool table_made = false;                         // at the first bytes decoded: no frame waits for it
  std::vector<std::pair<std::string, Key>> table;  // the terminal's own key strings, sorted
  std::string pending;                             // the start of a key still arriving
  Dropping dropping = Dropping::kNo;               // the rest of an overlong sequence, across reads
  Answer answer;                                   // the terminal's answer under way, across reads
  bool answers_due = false;  // the tool has asked and the device attributes (the last answer) have not come
};

// Takes the terminal's key strings; the table is made from them when the first bytes come.
void InitKeyDecoder(KeyDecoder& d, const TerminalCaps& caps);
// Decodes `count` bytes after those pending and appends what they were to `out`, in the
// order they came. The start of a longer sequence (Esc alone, a sequence split between
// reads, an unfinished UTF-8 character) stays pending until more bytes come or
// FlushPendingKeys is called.
void DecodeKeys(KeyDecoder& d, const uint8_t* bytes, size_t count, std::vector<Input>& out);
// Whether bytes wait for the rest of their key (or an overlong sequence for its end).
inline bool KeyPending(const KeyDecoder& d) { return !d.pending.empty() || d.dropping != Dropping::kNo; }
// Ends what is pending as if no more bytes follow (after the Esc wait): Esc alone is Esc. An
// answer begun goes on (a slow link may hold its rest back), unless its last byte is the Esc
// of its terminator.
void FlushPendingKeys(KeyDecoder& d, std::vector<Input>& out);
// The tool has asked the terminal something: until the device attributes come (asked last,
// so answered last), a C1 introducer, and a 7-bit string introducer with more bytes right
// behind it, start an answer; at any other time they are typed keys.
void ExpectAnswers(KeyDecoder& d);
// Whether an answer has begun and not ended: its end is awaited past the Esc wait.
inline bool AnswerPending(const KeyDecoder& d) { return d.answer.kind != AnswerKind::kNone; }
// The terminal has been silent for kAnswerSilenceMs inside an answer: it was cut short and is
// dropped, and the bytes after it are keys again.
void DropCutShortAnswer(KeyDecoder& d);

}  // namespace platform
