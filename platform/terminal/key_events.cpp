// key_events.cpp: the console's key events to PC keys: the keys without a character
// by their virtual key and the modifier column the PC's tables take (Alt before Ctrl before
// Shift), Alt with a key of the main block, the control characters, typed characters to code
// page 437, and the keys that give the PC no key of their own.
#include "platform/terminal/key_events.h"

#include <utility>

namespace platform {
namespace {

using enum NamedKey;
using enum Modifier;

// virtual key  the PC's key without a character
constexpr std::pair<uint16_t, NamedKey> kNamedKeys[] = {
    {0x26, kUp},   {0x28, kDown}, {0x25, kLeft}, {0x27, kRight}, {0x24, kHome}, {0x23, kEnd},
    {0x21, kPgUp}, {0x22, kPgDn}, {0x2D, kIns},  {0x2E, kDel},   {0x0C, kCenter},
    {0x70, kF1},   {0x71, kF2},   {0x72, kF3},   {0x73, kF4},    {0x74, kF5},   {0x75, kF6},
    {0x76, kF7},   {0x77, kF8},   {0x78, kF9},   {0x79, kF10},   {0x7A, kF11},  {0x7B, kF12},
};

// key        plain            shift           ctrl                 alt
struct EditingKey {
  uint16_t virtual_key;
  Key plain, shift, ctrl, alt;
};
// The keys of the main block whose PC codes follow no rule (Esc gives no character on wine).
constexpr EditingKey kEditingKeys[] = {
    {vk::kReturn, {13, 0}, {13, 0}, kCtrlEnter, {0, scan::kAltEnter}},
    {vk::kBack, {8, 0}, {8, 0}, kCtrlBackspace, {0, scan::kAltBackspace}},
    {vk::kTab, {9, 0}, {0, scan::kShiftTab}, {0, scan::kCtrlTab}, {0, scan::kAltTab}},
    {vk::kEscape, {27, 0}, {27, 0}, {27, 0}, {0, scan::kAltEsc}},
};

MappedKeyEvent KeyOf(Key key) { return {KeyEventKind::kKey, key}; }
constexpr MappedKeyEvent kKeyDown{KeyEventKind::kKeyDown, {}};

bool IsModifierOrLock(uint16_t key) {
  return key == vk::kShift || key == vk::kControl || key == vk::kMenu || key == vk::kCapital ||
         key == vk::kNumLock || key == vk::kScroll || key == vk::kLeftWin || key == vk::kRightWin ||
         (key >= vk::kLeftShift && key <= vk::kRightMenu);
}

// The column of the PC's tables that the held modifiers pick.
Modifier ColumnOf(uint32_t control) {
  if (control & (control_key::kLeftAlt | control_key::kRightAlt)) return kAlt;
  if (control & (control_key::kLeftCtrl | control_key::kRightCtrl)) return kCtrl;
  if (control & control_key::kShift) return kShift;
  return kPlain;
}

const NamedKey* NamedKeyOf(uint16_t key) {
  for (const auto& [code, named] : kNamedKeys)
    if (code == key) return &named;
  return nullptr;
}

const EditingKey* EditingKeyOf(uint16_t key) {
  for (const EditingKey& k : kEditingKeys)
    if (k.virtual_key == key) return &k;
  return nullptr;
}

// The key for a typed character: control characters as their codes, the rest through code
// page 437. The first half of a pair of UTF-16 units is a character no PC has; the second
// half then gives nothing more.
MappedKeyEvent CharacterOf(char16_t ch) {
  if (ch >= 0xDC00 && ch <= 0xDFFF) return {};
  if (ch >= 0xD800 && ch <= 0xDBFF) return KeyOf(kUnknownKey);
  if (ch < 32 || ch == 127) return KeyOf(Key{static_cast<uint8_t>(ch), 0});
  return KeyOf(CharacterKey(ch));
}

// Alt with a key that is no named key and no editing key: the key of the main block by its
// character, or by its letter or digit where the layout gives none.
MappedKeyEvent AltKeyOf(const ConsoleKeyEvent& e) {
  if (e.virtual_key >= vk::kNumpad0 && e.virtual_key <= vk::kNumpad9) {
    return kKeyDown;  // Alt+keypad digits make a character, which comes as Alt goes up
  }
  if (e.ch >= 32 && e.ch < 127) return KeyOf(AltKey(static_cast<uint8_t>(e.ch)));
  const uint16_t k = e.virtual_key;
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return KeyOf(AltKey(static_cast<uint8_t>(k)));
  return KeyOf(kUnknownKey);
}

// A key going down with the modifiers of `column`.
MappedKeyEvent KeyDownOf(const ConsoleKeyEvent& e, Modifier column) {
  if (const NamedKey* named = NamedKeyOf(e.virtual_key)) return KeyOf(NamedPcKey(*named, column));
  if (const EditingKey* k = EditingKeyOf(e.virtual_key)) {
    const bool keypad_enter = e.virtual_key == vk::kReturn && (e.control & control_key::kEnhanced);
    if (column == kAlt && keypad_enter) return KeyOf(Key{0, scan::kAltKeypadEnter});
    const Key keys[] = {k->plain, k->shift, k->ctrl, k->alt};
    return KeyOf(keys[static_cast<int>(column)]);
  }
  if (column == kAlt) return AltKeyOf(e);
  // Ctrl+2 (and Ctrl+Space, which wine sends as Shift+Ctrl+2) give the character code 0.
  if (column == kCtrl && e.ch == 0 && e.virtual_key == '2') return KeyOf(Key{0, scan::kCtrlAt});
  if (e.ch != 0) return CharacterOf(e.ch);
  return KeyOf(kUnknownKey);
}

}  // namespace

MappedKeyEvent MapKeyEvent(const ConsoleKeyEvent& e) {
  const bool ctrl = (e.control & (control_key::kLeftCtrl | control_key::kRightCtrl)) != 0;
  const bool alt = (e.control & (control_key::kLeftAlt | control_key::kRightAlt)) != 0;
  if (!e.key_down) {
    // The character made with Alt and the keypad's digits comes with Alt going up.
    if (e.virtual_key == vk::kMenu && e.ch != 0) return CharacterOf(e.ch);
    return {};
  }
  if (e.virtual_key == vk::kCancel) return {KeyEventKind::kBreak, {}};
  if (e.virtual_key == vk::kPause || (e.virtual_key == vk::kNumLock && ctrl)) return {KeyEventKind::kPause, {}};
  if (IsModifierOrLock(e.virtual_key)) return kKeyDown;
  // Ctrl with Alt that gives a character is AltGr on the keyboards that have it: the character.
  if (ctrl && alt && e.ch >= 32) return CharacterOf(e.ch);
  return KeyDownOf(e, ColumnOf(e.control));
}

}  // namespace platform
