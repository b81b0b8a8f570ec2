// browser_keys.h: a browser's key event as the Windows console would have reported it, so
// that the one map from console key events to PC keys (platform/terminal/key_events.h) serves
// the page: KeyboardEvent.keyCode is the Windows virtual key, its location tells the keypad
// and the sides, and what the browser leaves out (the control character Ctrl+letter types,
// the break of Ctrl+Pause) is put in here. Pure, so that it builds and is tested anywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/terminal/key_events.h"

namespace platform::web {

// The modifier bits of a browser key event, as the page packs them.
namespace browser_modifier {
inline constexpr uint8_t kShift = 0x01;
inline constexpr uint8_t kCtrl = 0x02;
inline constexpr uint8_t kAlt = 0x04;
inline constexpr uint8_t kAltGraph = 0x08;   // getModifierState("AltGraph")
inline constexpr uint8_t kCapsLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kComposing = 0x40;  // a dead key or an input method at work
}  // namespace browser_modifier

// The fields of a KeyboardEvent the page hands over (or of a key it makes up: the on-page
// keys, a character typed into the text field or pasted).
struct BrowserKeyEvent {
  bool key_down = true;   // keydown, not keyup
  uint16_t key_code = 0;  // KeyboardEvent.keyCode; 0 for a character with no key behind it
  uint8_t location = 0;   // KeyboardEvent.location: 0 the main block, 1 left, 2 right, 3 keypad
  char16_t ch = 0;        // the character KeyboardEvent.key types (its first UTF-16 unit);
                          //   0 where it names a key ("Enter", "Shift")
  uint8_t modifiers = 0;  // browser_modifier bits
  bool operator==(const BrowserKeyEvent&) const = default;
};

// KeyboardEvent.location's keypad value.
inline constexpr uint8_t kKeypadLocation = 3;

// The console key event that `event` stands for; nothing for an event that is part of a
// character still being composed.
std::optional<ConsoleKeyEvent> ConsoleEventOf(const BrowserKeyEvent& event);

}  // namespace platform::web
