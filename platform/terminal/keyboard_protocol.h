// keyboard_protocol.h: the extended keyboard protocol that some terminals speak (every key
// as an escape code, with its modifiers and the text it typed): its negotiation (asked at
// the take-over, switched on at the terminal's own answer, off at every give-back and on
// again after a continue), and its key events decoded to PC keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/csi_fields.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

// Asks whether the terminal speaks the protocol, then for the device attributes: a terminal
// that speaks it answers the first before the second; one that does not answers only the
// second, so its answer ends the question.
inline constexpr std::string_view kKeyboardQuery = "\x1b[?u\x1b[c";
// The flags pushed once the terminal has answered (see keyboard_protocol.cpp for why these):
// disambiguate (1), alternate keys (4), every key as an escape code (8), the text (16).
inline constexpr int kKeyboardFlags = 1 | 4 | 8 | 16;
inline constexpr std::string_view kKeyboardPush = "\x1b[>29u";
// Puts back the flags that were in force before the push.
inline constexpr std::string_view kKeyboardPop = "\x1b[<u";
// How long after the question the give-back still waits for the terminal's answers, so that
// they do not reach the shell as typed bytes.
inline constexpr int kAnswerWaitMs = 200;

// Where the negotiation stands.
enum class ProtocolState : uint8_t {
  kNotAsked,  // no display, the Linux console, or no raw mode
  kAsked,     // the question went out; no answer to it yet
  kOn,        // the terminal speaks it and our flags are pushed
  kRefused,   // the device attributes came without the protocol's answer before them
};
struct ProtocolNegotiation {
  ProtocolState state = ProtocolState::kNotAsked;
  int64_t asked_ms = 0;  // when the question went out
};

// The question to send at `now_ms`; the negotiation is then under way.
std::string_view AskKeyboardProtocol(ProtocolNegotiation& n, int64_t now_ms);
// Takes one of the terminal's answers (kProtocolAnswer or kDeviceAnswer) while the question
// is open: gives the bytes to send at once (the push, at the protocol's own answer), or none.
std::string_view TakeProtocolAnswer(ProtocolNegotiation& n, InputKind answer);
// Whether the question is open: its answers may still come, until asked_ms + kAnswerWaitMs.
inline bool AnswersDue(const ProtocolNegotiation& n) { return n.state == ProtocolState::kAsked; }
// What switches the protocol off at a give-back (the pop), or nothing where it is not on.
std::string_view ProtocolGiveBack(const ProtocolNegotiation& n);
// What puts our flags back after the run went on from a stop: nothing where the protocol is
// not on; after our own stop, which popped them, the push; after any other, ours may still
// stand or the terminal may have been reset meanwhile, so a pop first leaves exactly one.
std::string ProtocolAfterContinue(const ProtocolNegotiation& n, bool given_back);

// Appends what the protocol's key event `CSI fields u` is on a PC: a key, a key-down
// without a key, the break or the pause key; nothing for a key release.
void DecodeProtocolKey(const CsiFields& fields, std::vector<Input>& out);

}  // namespace platform
