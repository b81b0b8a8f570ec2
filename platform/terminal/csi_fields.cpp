// csi_fields.cpp: CSI parameters into fields, and the modifier bits.
#include "platform/terminal/csi_fields.h"

#include <algorithm>

namespace platform {

// Walks the parameters once, separators moving on to the next zeroed slot and digits extending the
// current value; on false, `f` keeps what was read so far.
bool ParseCsiFields(std::string_view params, CsiFields& f) {
  f = CsiFields{};
  if (params.empty()) return true;
  f.count = 1;
  f.sub_count[0] = 1;
  int field = 0, sub = 0;
  for (char ch : params) {
    if (ch == ';') {
      if (++field >= CsiFields::kFields) return false;
      sub = 0;
      f.count = field + 1;
      f.sub_count[field] = 1;
    } else if (ch == ':') {
      if (++sub >= CsiFields::kSubfields) return false;
      f.sub_count[field] = sub + 1;
    } else if (ch >= '0' && ch <= '9') {
      int& v = f.value[field][sub];
      // The cap keeps the next step, at most 99999999, within int however many digits come.
      v = std::min(v * 10 + (ch - '0'), 9999999);
    } else {
      return false;
    }
  }
  return true;
}

KeyModifiers ModifiersOf(int parameter) {
  // A missing parameter (0) means no modifiers, as 1 does; 6 leaves 5, shift and ctrl.
  int bits = parameter > 1 ? parameter - 1 : 0;
  KeyModifiers m;
  m.shift = bits & 1;
  m.alt = bits & (2 | 32);
  m.ctrl = bits & 4;
  m.super = bits & (8 | 16);
  m.caps_lock = bits & 64;
  m.num_lock = bits & 128;
  return m;
}

}  // namespace platform
