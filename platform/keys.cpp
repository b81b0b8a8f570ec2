// keys.cpp: the PC's scan code tables: the keys without a character by modifier, and Alt
// with the keys of the main block.
#include "platform/keys.h"

#include <utility>

#include "platform/terminal/cp437.h"

namespace platform {
namespace {

constexpr int kNamedKeys = static_cast<int>(NamedKey::kCount);

// PC scan codes of the keys without a character; 0: the PC has none (an unknown key).
// key          plain shift ctrl alt
constexpr uint8_t kScans[kNamedKeys][4] = {
    /* Up     */ {72, 72, 141, 152},
    /* Down   */ {80, 80, 145, 160},
    /* Left   */ {75, 75, 115, 155},
    /* Right  */ {77, 77, 116, 157},
    /* Home   */ {71, 71, 119, 151},
    /* End    */ {79, 79, 117, 159},
    /* PgUp   */ {73, 73, 132, 153},
    /* PgDn   */ {81, 81, 118, 161},
    /* Ins    */ {82, 82, 146, 162},
    /* Del    */ {83, 83, 147, 163},
    /* Center */ {76, 76, 143, 0},
    /* F1     */ {59, 84, 94, 104},
    /* F2     */ {60, 85, 95, 105},
    /* F3     */ {61, 86, 96, 106},
    /* F4     */ {62, 87, 97, 107},
    /* F5     */ {63, 88, 98, 108},
    /* F6     */ {64, 89, 99, 109},
    /* F7     */ {65, 90, 100, 110},
    /* F8     */ {66, 91, 101, 111},
    /* F9     */ {67, 92, 102, 112},
    /* F10    */ {68, 93, 103, 113},
    /* F11    */ {133, 135, 137, 139},
    /* F12    */ {134, 136, 138, 140},
    /* BackTab*/ {15, 15, 15, 15},
};

// Alt with a letter: the letter key's scan code, A to Z.
constexpr uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Alt with a digit 1 to 9: 120 on.
constexpr uint8_t kAltOne = 120;

// other keys of the main block    key   scan
constexpr std::pair<char, uint8_t> kAltOthers[] = {
    {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39},
    {'\'', 40}, {'`', 41},  {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53},
};

}  // namespace

Key NamedPcKey(NamedKey key, Modifier modifier) {
  uint8_t code = kScans[static_cast<int>(key)][static_cast<int>(modifier)];
  return code ? Key{0, code} : kUnknownKey;
}

Key AltKey(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return Key{0, kAltLetters[ch - 'a']};
  if (ch >= 'A' && ch <= 'Z') return Key{0, kAltLetters[ch - 'A']};
  if (ch >= '1' && ch <= '9') return Key{0, static_cast<uint8_t>(kAltOne + ch - '1')};
  if (ch == ' ') return Key{' ', 0};
  for (auto [c, code] : kAltOthers) {
    if (c == static_cast<char>(ch)) return Key{0, code};
  }
  return kUnknownKey;
}

Key CharacterKey(char32_t ch) {
  int code = Cp437FromUnicode(ch);
  return code >= 32 ? Key{static_cast<uint8_t>(code), 0} : kUnknownKey;
}

}  // namespace platform
