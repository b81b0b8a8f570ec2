// browser_keys.cpp: a browser key event to the console key event it stands for: the modifier
// state as the console's bits, the grey block's keys marked as the console marks them, the
// control characters Ctrl gives to letters and a few signs, and Ctrl+Pause as the break.
#include "platform/web/browser_keys.h"

namespace platform::web {
namespace {

namespace bm = browser_modifier;
namespace ck = control_key;

// The minus key's other code, in the browsers that give it one of their own.
constexpr uint16_t kMinusOther = 0xAD;

// The console's modifier bits for the browser's. AltGr is Ctrl with the right Alt, as the
// console reports it; a right-hand Ctrl or Alt going down is the right one.
uint32_t ControlStateOf(const BrowserKeyEvent& e) {
  uint32_t control = 0;
  const bool right = e.location == 2;
  if (e.modifiers & bm::kShift) control |= ck::kShift;
  if (e.modifiers & bm::kCtrl) control |= right && e.key_code == vk::kControl ? ck::kRightCtrl : ck::kLeftCtrl;
  if (e.modifiers & bm::kAlt) control |= right && e.key_code == vk::kMenu ? ck::kRightAlt : ck::kLeftAlt;
  if (e.modifiers & bm::kAltGraph) control |= ck::kRightAlt | ck::kLeftCtrl;
  if (e.modifiers & bm::kCapsLock) control |= ck::kCapsLock;
  if (e.modifiers & bm::kNumLock) control |= ck::kNumLock;
  return control;
}

// Whether the console marks the key as one of the grey block's: the keys between the main
// block and the keypad, and the keypad's Enter and divide sign.
bool IsEnhanced(const BrowserKeyEvent& e) {
  const uint16_t k = e.key_code;
  if (e.location == kKeypadLocation) return k == vk::kReturn || k == vk::kDivide;
  if (e.location == 2) return k == vk::kControl || k == vk::kMenu;
  return (k >= vk::kPageUp && k <= vk::kDown) || k == vk::kInsert || k == vk::kDelete;
}

// The control character the console gives for Ctrl (without Alt) and the key: the letters'
// 1..26, Esc and the three that follow it from the brackets and the backslash, 30 and 31 from
// Ctrl+^ and Ctrl+_; a blank for the space bar; none for the rest.
char16_t CtrlCharacterOf(const BrowserKeyEvent& e) {
  const uint16_t k = e.key_code;
  const bool shift = (e.modifiers & bm::kShift) != 0;
  if (k >= 'A' && k <= 'Z') return static_cast<char16_t>(k - 'A' + 1);
  if (k == vk::kOpenBracket) return 27;
  if (k == vk::kBackslash) return 28;
  if (k == vk::kCloseBracket) return 29;
  if (k == '6' && shift) return 30;
  if ((k == vk::kMinus || k == kMinusOther) && shift) return 31;
  if (k == vk::kSpace) return ' ';
  return 0;
}

// The character the console reports with the key: what the browser says it types, the
// control codes of the keys that type them, and Ctrl's control characters.
char16_t CharacterOf(const BrowserKeyEvent& e) {
  const bool ctrl_alone = (e.modifiers & (bm::kCtrl | bm::kAlt | bm::kAltGraph)) == bm::kCtrl;
  if (ctrl_alone && e.key_down) return CtrlCharacterOf(e);
  if (e.ch != 0) return e.ch;
  switch (e.key_code) {
    case vk::kReturn: return 13;
    case vk::kBack: return 8;
    case vk::kTab: return 9;
    case vk::kEscape: return 27;
    default: return 0;
  }
}

}  // namespace

std::optional<ConsoleKeyEvent> ConsoleEventOf(const BrowserKeyEvent& e) {
  if ((e.modifiers & bm::kComposing) || e.key_code == vk::kProcessKey) return std::nullopt;
  ConsoleKeyEvent console;
  console.key_down = e.key_down;
  console.virtual_key = e.key_code;
  console.control = ControlStateOf(e) | (IsEnhanced(e) ? ck::kEnhanced : 0);
  // Ctrl+Pause is the break key, which some browsers name Cancel and some leave as Pause.
  if (e.key_code == vk::kPause && (e.modifiers & bm::kCtrl)) console.virtual_key = vk::kCancel;
  console.ch = console.virtual_key == vk::kCancel ? 0 : CharacterOf(e);
  return console;
}

}  // namespace platform::web
