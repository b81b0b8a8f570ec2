// key_events.h: one key event of the Windows console to what the PC keyboard gives
// for it: a PC key, the pause key, Ctrl+Break, a key down that gives no key (a modifier or a
// lock alone), or nothing (a key going up). A pure mapping over a struct of our own that
// mirrors the event's fields, so that it builds and is tested on any machine.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace platform {

// The fields of the console's key event that the mapping reads.
struct ConsoleKeyEvent {
  bool key_down = true;      // bKeyDown
  uint16_t virtual_key = 0;  // wVirtualKeyCode
  uint16_t scan = 0;         // wVirtualScanCode
  char16_t ch = 0;           // uChar.UnicodeChar: one UTF-16 unit, 0 for none
  uint32_t control = 0;      // dwControlKeyState
};

// The bits of dwControlKeyState, as the console sets them.
namespace control_key {
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;
inline constexpr uint32_t kNumLock = 0x0020;
inline constexpr uint32_t kScrollLock = 0x0040;
inline constexpr uint32_t kCapsLock = 0x0080;
inline constexpr uint32_t kEnhanced = 0x0100;  // a key of the grey block (never set by wine)
}  // namespace control_key

// What one key event is to the PC.
enum class KeyEventKind : uint8_t {
  kNothing,  // a key going up, or half of a character that needs two events
  kKey,      // `key` goes to the type-ahead (once for each of the event's repeats)
  kKeyDown,  // a key went down that gives the PC no key: a modifier, a lock, Alt+keypad digits
  kPause,    // the pause key: Pause, or Ctrl+NumLock
  kBreak,    // Ctrl+Break
};
struct MappedKeyEvent {
  KeyEventKind kind = KeyEventKind::kNothing;
  Key key{};  // for kKey
  bool operator==(const MappedKeyEvent&) const = default;
};

// The PC's answer to one console key event.
MappedKeyEvent MapKeyEvent(const ConsoleKeyEvent& event);

}  // namespace platform
