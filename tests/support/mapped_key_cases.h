// mapped_key_cases.h: what the key-event tables expect, shared by the tests of the console's
// key events and of the page's: a PC key by its code or scan code, the events that are no
// key, and a mapped event shown as a failure message reads it.
#pragma once

#include <string>

#include "platform/terminal/key_events.h"

namespace mapped_key_cases {

using platform::Key;
using platform::KeyEventKind;
using platform::MappedKeyEvent;

constexpr MappedKeyEvent Code(int code) { return {KeyEventKind::kKey, Key{static_cast<uint8_t>(code), 0}}; }
constexpr MappedKeyEvent Scan(int s) { return {KeyEventKind::kKey, Key{0, static_cast<uint8_t>(s)}}; }
inline constexpr MappedKeyEvent kUnknown{KeyEventKind::kKey, platform::kUnknownKey};
inline constexpr MappedKeyEvent kDown{KeyEventKind::kKeyDown, {}};
inline constexpr MappedKeyEvent kNothing{};
inline constexpr MappedKeyEvent kPause{KeyEventKind::kPause, {}};
inline constexpr MappedKeyEvent kBreak{KeyEventKind::kBreak, {}};

// "key {code,scan}", or the kind of event that is no key.
inline std::string Show(const MappedKeyEvent& m) {
  static const char* const kKinds[] = {"nothing", "key", "down", "pause", "break"};
  std::string s = kKinds[static_cast<int>(m.kind)];
  if (m.kind == KeyEventKind::kKey) s += " {" + std::to_string(m.key.code) + "," + std::to_string(m.key.scan) + "}";
  return s;
}

}  // namespace mapped_key_cases
