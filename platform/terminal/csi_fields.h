// csi_fields.h: the parameters of a terminal's CSI sequence split into fields and subfields,
// and the modifier parameter that both the xterm key forms and the keyboard protocol send.
#pragma once

#include <string_view>

namespace platform {

// The parameters of a CSI sequence: up to three fields separated by ';', each with
// subfields separated by ':'. An empty field or subfield reads as 0.
struct CsiFields {
  static constexpr int kFields = 3;
  static constexpr int kSubfields = 16;
  int count = 0;                         // fields present (0 when there are no parameters)
  int sub_count[kFields] = {};           // subfields present in each field
  int value[kFields][kSubfields] = {};
  // The first subfield of field `f`, or `otherwise` when absent or empty.
  int At(int f, int otherwise = 0) const { return f < count && value[f][0] ? value[f][0] : otherwise; }
};
// Splits `params` (digits, ';' and ':'); false for anything else or too many fields.
bool ParseCsiFields(std::string_view params, CsiFields& fields);

// The modifiers of a key, from its modifier parameter (1 + the bits: shift 1, alt 2, ctrl 4,
// super 8 (meta in the older xterm forms), hyper 16, meta 32, Caps Lock 64, Num Lock 128).
struct KeyModifiers {
  bool shift = false;
  bool alt = false;    // alt or meta
  bool ctrl = false;
  bool super = false;  // super or hyper: no PC key has them
  bool caps_lock = false;
  bool num_lock = false;
};
KeyModifiers ModifiersOf(int parameter);
// The event type of a key event, the modifier field's second subfield: 1 press, 2 repeat,
// 3 release.
inline constexpr int kKeyRelease = 3;

}  // namespace platform
