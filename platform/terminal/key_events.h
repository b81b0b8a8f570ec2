// key_events.h: one key event of the Windows console to what the PC keyboard gives
// for it: a PC key, the pause key, Ctrl+Break, a key down that gives no key (a modifier or a
// lock alone), or nothing (a key going up). A pure mapping over a struct of our own that
// mirrors the event's fields, so that it builds and is tested on any machine.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace platform {

// Virtual key codes, as the console and a browser's key events report them (the values are
// the system's own); the map and the page's key events name them from here.
namespace vk {
inline constexpr uint16_t kCancel = 0x03;  // Ctrl+Break
inline constexpr uint16_t kBack = 0x08;
inline constexpr uint16_t kTab = 0x09;
inline constexpr uint16_t kReturn = 0x0D;
inline constexpr uint16_t kShift = 0x10;
inline constexpr uint16_t kControl = 0x11;
inline constexpr uint16_t kMenu = 0x12;  // Alt
inline constexpr uint16_t kPause = 0x13;
inline constexpr uint16_t kCapital = 0x14;
inline constexpr uint16_t kEscape = 0x1B;
inline constexpr uint16_t kSpace = 0x20;
inline constexpr uint16_t kPageUp = 0x21;  // 0x21..0x28: PgUp, PgDn, End, Home and the arrows
inline constexpr uint16_t kDown = 0x28;
inline constexpr uint16_t kInsert = 0x2D;
inline constexpr uint16_t kDelete = 0x2E;
inline constexpr uint16_t kLeftWin = 0x5B;
inline constexpr uint16_t kRightWin = 0x5C;
inline constexpr uint16_t kNumpad0 = 0x60;
inline constexpr uint16_t kNumpad9 = 0x69;
inline constexpr uint16_t kDivide = 0x6F;
inline constexpr uint16_t kNumLock = 0x90;
inline constexpr uint16_t kScroll = 0x91;
inline constexpr uint16_t kLeftShift = 0xA0;  // 0xA0..0xA5: the left and right Shift, Ctrl, Alt
inline constexpr uint16_t kRightMenu = 0xA5;
inline constexpr uint16_t kMinus = 0xBD;       // the minus key (0xAD in some browsers)
inline constexpr uint16_t kOpenBracket = 0xDB;
inline constexpr uint16_t kBackslash = 0xDC;
inline constexpr uint16_t kCloseBracket = 0xDD;
inline constexpr uint16_t kProcessKey = 0xE5;  // an input method's key
}  // namespace vk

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
