// keyboard_protocol.cpp: the keyboard protocol's negotiation, and its key events to PC keys.
//
// The flags pushed, and why: 1 (disambiguate) sends Esc, Alt+key and Ctrl+key as escape
// codes of their own; 8 (every key as an escape code) adds Enter, Tab, Backspace and the
// plain text keys, and reports a modifier pressed alone, which is what the pause after
// loading needs; 16 (the text) carries the characters that the key typed, so Shift, Caps
// Lock, dead keys and every keyboard layout give the right character without the tool
// knowing the layout; 4 (alternate keys) adds the key's place on the standard PC keyboard,
// so Ctrl+C is still code 3 on a keyboard whose C key types a Cyrillic letter. Not 2 (event
// types): key releases would only be more bytes to ignore, and repeats come as presses.
#include "platform/terminal/keyboard_protocol.h"

#include <utility>

namespace platform {
namespace {

// Key codes of the protocol for keys without a character (the Unicode private use area).
constexpr int kCapsLock = 57358;
constexpr int kScrollLock = 57359;
constexpr int kNumLock = 57360;
constexpr int kPauseKey = 57362;
constexpr int kFirstFunctionKey = 57364;  // F1..F12 where the 'u' form is used for them
constexpr int kKeypadFirst = 57399;       // KP_0
constexpr int kKeypadLast = 57427;        // KP_BEGIN
constexpr int kPrivateUseFirst = 57344;
constexpr int kPrivateUseLast = 63743;

// The numeric keypad: the character a key types, and the key it is without Num Lock.
struct KeypadKey {
  char ch;        // 0: none (the cursor keys of the keypad)
  NamedKey named; // kCount: none
};
// keypad key (57399 on)   char  without Num Lock
constexpr KeypadKey kKeypad[kKeypadLast - kKeypadFirst + 1] = {
    /* KP_0         */ {'0', NamedKey::kIns},
    /* KP_1         */ {'1', NamedKey::kEnd},
    /* KP_2         */ {'2', NamedKey::kDown},
    /* KP_3         */ {'3', NamedKey::kPgDn},
    /* KP_4         */ {'4', NamedKey::kLeft},
    /* KP_5         */ {'5', NamedKey::kCenter},
    /* KP_6         */ {'6', NamedKey::kRight},
    /* KP_7         */ {'7', NamedKey::kHome},
    /* KP_8         */ {'8', NamedKey::kUp},
    /* KP_9         */ {'9', NamedKey::kPgUp},
    /* KP_DECIMAL   */ {'.', NamedKey::kDel},
    /* KP_DIVIDE    */ {'/', NamedKey::kCount},
    /* KP_MULTIPLY  */ {'*', NamedKey::kCount},
    /* KP_SUBTRACT  */ {'-', NamedKey::kCount},
    /* KP_ADD       */ {'+', NamedKey::kCount},
    /* KP_ENTER     */ {'\r', NamedKey::kCount},
    /* KP_EQUAL     */ {'=', NamedKey::kCount},
    /* KP_SEPARATOR */ {',', NamedKey::kCount},
    /* KP_LEFT      */ {0, NamedKey::kLeft},
    /* KP_RIGHT     */ {0, NamedKey::kRight},
    /* KP_UP        */ {0, NamedKey::kUp},
    /* KP_DOWN      */ {0, NamedKey::kDown},
    /* KP_PAGE_UP   */ {0, NamedKey::kPgUp},
    /* KP_PAGE_DOWN */ {0, NamedKey::kPgDn},
    /* KP_HOME      */ {0, NamedKey::kHome},
    /* KP_END       */ {0, NamedKey::kEnd},
    /* KP_INSERT    */ {0, NamedKey::kIns},
    /* KP_DELETE    */ {0, NamedKey::kDel},
    /* KP_BEGIN     */ {0, NamedKey::kCenter},
};

// Ctrl with a key of the main block: the control code the PC gives; -1 for none.
// key   code
constexpr std::pair<char, int> kCtrlCodes[] = {
    {'[', 27}, {'\\', 28}, {']', 29}, {'6', 30}, {'-', 31}, {' ', 32},
};

// Appends an event, or a key.
void Emit(std::vector<Input>& out, InputKind kind) { out.push_back(EventInput(kind)); }
void Emit(std::vector<Input>& out, Key key) { out.push_back(KeyInput(key)); }

// Which of the PC's columns of scan codes the modifiers choose (Ctrl before Alt before Shift).
Modifier ColumnOf(const KeyModifiers& m) {
  if (m.ctrl) return Modifier::kCtrl;
  if (m.alt) return Modifier::kAlt;
  if (m.shift) return Modifier::kShift;
  return Modifier::kPlain;
}

// The character a key types, from its key code and modifiers, where the terminal sent no
// text: the shifted key, or A-Z for a-z, and Caps Lock turning the case of letters.
char32_t TypedCharacter(int code, int shifted, const KeyModifiers& m) {
  char32_t ch = static_cast<char32_t>(code);
  if (m.shift) {
    if (shifted > 0) ch = static_cast<char32_t>(shifted);
    else if (ch >= 'a' && ch <= 'z') ch -= 32;
  }
  if (m.caps_lock) {
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    else if (ch >= 'A' && ch <= 'Z') ch += 32;
  }
  return ch;
}

// The key's ASCII character for Ctrl and Alt: the key code where it is ASCII, else the key
// at the same place on the standard keyboard; 0 when neither is ASCII.
int AsciiKeyOf(int code, int base) {
  if (code > 32 && code < 127) return code;
  if (base > 32 && base < 127) return base;
  return code == 32 ? 32 : 0;
}

// Ctrl (without Alt) with a key of the main block.
void CtrlKey(int ascii, std::vector<Input>& out) {
  if (ascii >= 'A' && ascii <= 'Z') ascii += 32;
  if (ascii >= 'a' && ascii <= 'z') return Emit(out, Key{static_cast<uint8_t>(ascii - 'a' + 1), 0});
  if (ascii == '2') return Emit(out, Key{0, scan::kCtrlAt});
  for (auto [ch, code] : kCtrlCodes) {
    if (ch == ascii) return Emit(out, Key{static_cast<uint8_t>(code), 0});
  }
  Emit(out, InputKind::kKeyDown);  // the PC has no code for it
}

// A key of the numeric keypad.
void KeypadKeyOf(int code, const CsiFields& f, const KeyModifiers& m, std::vector<Input>& out) {
  const KeypadKey& k = kKeypad[code - kKeypadFirst];
  if (k.ch == '\r') {
    if (m.alt) return Emit(out, Key{0, scan::kAltKeypadEnter});
    return Emit(out, m.ctrl ? kCtrlEnter : Key{13, 0});
  }
  bool typed = f.count >= 3 && f.sub_count[2] > 0 && f.value[2][0] > 0;
  if (k.named == NamedKey::kCount || (typed && !m.ctrl && !m.alt)) {
    if (m.alt || m.ctrl) return Emit(out, InputKind::kKeyDown);
    return Emit(out, CharacterKey(typed ? static_cast<char32_t>(f.value[2][0]) : static_cast<char32_t>(k.ch)));
  }
  Emit(out, NamedPcKey(k.named, ColumnOf(m)));
}

}  // namespace

std::string_view AskKeyboardProtocol(ProtocolNegotiation& n, int64_t now_ms) {
  n.state = ProtocolState::kAsked;
  n.asked_ms = now_ms;
  return kKeyboardQuery;
}

std::string_view TakeProtocolAnswer(ProtocolNegotiation& n, InputKind answer) {
  if (n.state != ProtocolState::kAsked) return {};
  if (answer == InputKind::kDeviceAnswer) {
    n.state = ProtocolState::kRefused;
    return {};
  }
  n.state = ProtocolState::kOn;
  return kKeyboardPush;
}

std::string_view ProtocolGiveBack(const ProtocolNegotiation& n) {
  return n.state == ProtocolState::kOn ? kKeyboardPop : std::string_view();
}

std::string ProtocolAfterContinue(const ProtocolNegotiation& n, bool given_back) {
  if (n.state != ProtocolState::kOn) return {};
  std::string bytes(given_back ? std::string_view() : kKeyboardPop);
  bytes += kKeyboardPush;
  return bytes;
}

void DecodeProtocolKey(const CsiFields& f, std::vector<Input>& out) {
  const int code = f.At(0);
  const int shifted = f.count >= 1 && f.sub_count[0] > 1 ? f.value[0][1] : 0;
  const int base = f.count >= 1 && f.sub_count[0] > 2 ? f.value[0][2] : 0;
  const KeyModifiers m = ModifiersOf(f.At(1, 1));
  const int event = f.count >= 2 && f.sub_count[1] > 1 ? f.value[1][1] : 1;
  if (event == kKeyRelease) return;
  switch (code) {
    case 13:  // Enter
      if (m.alt) return Emit(out, Key{0, scan::kAltEnter});
      return Emit(out, m.ctrl ? kCtrlEnter : Key{13, 0});
    case 9:  // Tab
      if (m.alt) return Emit(out, Key{0, scan::kAltTab});
      if (m.ctrl) return Emit(out, Key{0, scan::kCtrlTab});
      return Emit(out, m.shift ? Key{0, scan::kShiftTab} : Key{9, 0});
    case 127:  // Backspace
      if (m.alt) return Emit(out, Key{0, scan::kAltBackspace});
      return Emit(out, m.ctrl ? kCtrlBackspace : Key{8, 0});
    case 27:  // Esc
      return Emit(out, m.alt ? Key{0, scan::kAltEsc} : Key{27, 0});
    case kPauseKey:
      return Emit(out, m.ctrl ? InputKind::kBreak : InputKind::kPause);
    case kNumLock:
      return Emit(out, m.ctrl ? InputKind::kPause : InputKind::kKeyDown);
    case kScrollLock:  // Ctrl+Scroll Lock is the break of the older PC keyboards
      return Emit(out, m.ctrl ? InputKind::kBreak : InputKind::kKeyDown);
    case kCapsLock:
      return Emit(out, InputKind::kKeyDown);
    default:
      break;
  }
  if (code >= kFirstFunctionKey && code < kFirstFunctionKey + 12) {
    return Emit(out, NamedPcKey(NamedKeyAfter(NamedKey::kF1, code - kFirstFunctionKey), ColumnOf(m)));
  }
  if (code >= kKeypadFirst && code <= kKeypadLast) return KeypadKeyOf(code, f, m, out);
  // Modifier keys, lock keys, media keys, F13 and beyond: down, but no PC key.
  if (code >= kPrivateUseFirst && code <= kPrivateUseLast) return Emit(out, InputKind::kKeyDown);
  if (code < 32) return Emit(out, kUnknownKey);
  if (m.ctrl && m.alt) return Emit(out, InputKind::kKeyDown);
  if (m.ctrl) return CtrlKey(AsciiKeyOf(code, base), out);
  if (m.alt) {
    int ascii = AsciiKeyOf(code, base);
    return Emit(out, ascii ? AltKey(static_cast<uint8_t>(ascii)) : kUnknownKey);
  }
  if (f.count >= 3 && f.value[2][0] > 0) {
    // The text the key typed, one key per character.
    for (int i = 0; i < f.sub_count[2]; ++i) {
      if (f.value[2][i] > 0) Emit(out, CharacterKey(static_cast<char32_t>(f.value[2][i])));
    }
    return;
  }
  Emit(out, CharacterKey(TypedCharacter(code, shifted, m)));
}

}  // namespace platform
