// key_decoder.cpp: the terminal's key strings and the common forms to PC keys, reports kept
// apart from keys, and the keyboard protocol's events handed to its own decoder.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/terminal/background_colour.h"
#include "platform/terminal/csi_fields.h"
#include "platform/terminal/keyboard_protocol.h"

namespace platform {
namespace {

// Longer escape sequences are not keys; they are swallowed in pieces of this size. Room
// for the keyboard protocol's longest key events (key, alternates, modifiers, text).
constexpr size_t kLongestSequence = 64;

using enum NamedKey;
using enum Modifier;

// The PC's column from a modifier parameter: xterm's (1 + shift 1, alt 2, ctrl 4, meta 8),
// or the keyboard protocol's, whose lock bits change no key of the cursor block.
Modifier ColumnOf(int mod) {
  KeyModifiers m = ModifiersOf(mod);
  if (m.ctrl) return kCtrl;
  if (m.alt || m.super) return kAlt;
  if (m.shift) return kShift;
  return kPlain;
}

struct CapKey {
  std::string_view cap;
  NamedKey key;
  Modifier modifier;
};
// terminfo capability  key      modifier
constexpr CapKey kCapKeys[] = {
    {"kcuu1", kUp, kPlain},    {"kcud1", kDown, kPlain},  {"kcub1", kLeft, kPlain},
    {"kcuf1", kRight, kPlain}, {"khome", kHome, kPlain},  {"kend", kEnd, kPlain},
    {"kich1", kIns, kPlain},   {"kdch1", kDel, kPlain},   {"kpp", kPgUp, kPlain},
    {"knp", kPgDn, kPlain},    {"kcbt", kBackTab, kPlain}, {"kb2", kCenter, kPlain},
    {"kri", kUp, kShift},      {"kind", kDown, kShift},   {"kLFT", kLeft, kShift},
    {"kRIT", kRight, kShift},  {"kHOM", kHome, kShift},   {"kEND", kEnd, kShift},
    {"kNXT", kPgDn, kShift},   {"kPRV", kPgUp, kShift},   {"kIC", kIns, kShift},
    {"kDC", kDel, kShift},     {"kLFT5", kLeft, kCtrl},   {"kRIT5", kRight, kCtrl},
    {"kUP5", kUp, kCtrl},      {"kDN5", kDown, kCtrl},    {"kHOM5", kHome, kCtrl},
    {"kEND5", kEnd, kCtrl},    {"kNXT5", kPgDn, kCtrl},   {"kPRV5", kPgUp, kCtrl},
    {"kIC5", kIns, kCtrl},     {"kDC5", kDel, kCtrl},     {"kLFT3", kLeft, kAlt},
    {"kRIT3", kRight, kAlt},   {"kUP3", kUp, kAlt},       {"kDN3", kDown, kAlt},
    {"kHOM3", kHome, kAlt},    {"kEND3", kEnd, kAlt},     {"kNXT3", kPgDn, kAlt},
    {"kPRV3", kPgUp, kAlt},    {"kIC3", kIns, kAlt},      {"kDC3", kDel, kAlt},
};

// The Linux console's F1-F5, which no generic rule reads ('[' ends a CSI sequence).
constexpr std::pair<const char*, NamedKey> kFixedForms[] = {
    {"\x1b[[A", kF1}, {"\x1b[[B", kF2}, {"\x1b[[C", kF3}, {"\x1b[[D", kF4}, {"\x1b[[E", kF5},
};

// The PC key a terminfo key capability stands for; false for capabilities not used. The
// function keys, most of the capabilities, come first.
bool KeyOfCap(std::string_view cap, Key& key) {
  if (cap.size() >= 3 && cap.substr(0, 2) == "kf") {
    int n = std::atoi(std::string(cap.substr(2)).c_str());
    if (n < 1 || n > 63) return false;
    // kf13 on are F1 to F12 again with Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
    static constexpr Modifier kGroups[] = {kPlain, kShift, kCtrl, kCtrl, kAlt, kAlt};
    key = NamedPcKey(NamedKeyAfter(kF1, (n - 1) % 12), kGroups[(n - 1) / 12]);
    return true;
  }
  if (cap == "kent") {
    key = Key{13, 0};
    return true;
  }
  for (const CapKey& ck : kCapKeys) {
    if (cap == ck.cap) {
      key = NamedPcKey(ck.key, ck.modifier);
      return true;
    }
  }
  return false;
}

// Whether `ESC [ params final` is a report of the terminal, not a key: answers with a private
// marker (device attributes, the keyboard protocol, modes, SGR mouse), status and window
// reports, focus changes, and cursor positions other than row 1 (`CSI 1 ; m R` is also
// F3 with modifiers on xterm).
bool IsReport(std::string_view params, std::string_view intermediates, char final,
              const CsiFields& f) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return true;
  if (intermediates == "$" && final == 'y') return true;
  if (!intermediates.empty()) return false;
  if (final == 'n' || final == 't') return true;
  if ((final == 'I' || final == 'O') && params.empty()) return true;
  return final == 'R' && f.count == 2 && f.At(0) != 1;
}

// Appends what a report means to the console: the answers to the tool's own questions.
void Report(std::string_view params, char final, std::vector<Input>& out) {
  if (params.empty() || params[0] != '?') return;
  if (final == 'u') out.push_back(EventInput(InputKind::kProtocolAnswer));
  if (final == 'c') out.push_back(EventInput(InputKind::kDeviceAnswer));
}

// What OscAnswer returns for bytes that are no answer (Alt+] and the keys after it).
constexpr size_t kNoAnswer = static_cast<size_t>(-1);

// An answer to an OSC question at the start of `s`: `ESC ] number ;` and its text, ended by
// BEL or ST. Appends the background colour for OSC 11 and returns the bytes used; 0 while
// the answer is still arriving. Once `ESC ] number ;` has come no user typed it: the rest is
// waited for even after the Esc wait, up to a control byte that breaks it off.
size_t OscAnswer(std::string_view s, std::vector<Input>& out, bool final) {
  constexpr size_t kLongestNumber = 3;
  size_t i = 2;
  while (i < s.size() && i < 2 + kLongestNumber && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == s.size()) return final ? kNoAnswer : 0;
  if (i == 2 || s[i] != ';') return kNoAnswer;
  const size_t text = i + 1;
  for (size_t j = text; j < s.size(); ++j) {
    auto b = static_cast<uint8_t>(s[j]);
    bool st = b == 0x1b && j + 1 < s.size() && s[j + 1] == '\\';
    if (b == 0x07 || st) {
      Rgb colour = 0;
      if (s.substr(2, i - 2) == "11" && ParseColourAnswer(s.substr(text, j - text), colour))
        out.push_back(Input{InputKind::kBackgroundAnswer, Key{}, colour});
      return j + (st ? 2 : 1);
    }
    // Too long for an answer: dropped, so that no more than that is ever held back.
    if (j >= kLongestSequence) return j;
    // ST split between reads; after the Esc wait no backslash can still be on its way, and
    // the answer ends there, its Esc with it.
    if (b == 0x1b && j + 1 == s.size()) return final ? s.size() : 0;
    // Broken off: the byte is decoded anew.
    if (b < 0x20 || b == 0x7f) return j;
  }
  return 0;
}

// The key of `ESC [ params final` or `ESC O params final` in the xterm forms (also as the
// keyboard protocol sends them, with an event type after the modifiers); appends nothing
// for a key release.
void GenericKey(bool ss3, std::string_view params, char final, std::vector<Input>& out) {
  auto emit = [&out](Key key) { out.push_back(KeyInput(key)); };
  CsiFields f;
  if (!ParseCsiFields(params, f) || f.count > 2 || (f.count >= 1 && f.sub_count[0] > 1)) {
    return emit(kUnknownKey);
  }
  if (f.count == 2 && f.sub_count[1] > 1) {
    if (ss3) return emit(kUnknownKey);
    if (f.value[1][1] == kKeyRelease) return;
  }
  const int p0 = f.At(0);
  if (final == '~') {
    if (ss3) return emit(kUnknownKey);
    NamedKey id;
    switch (p0) {
      case 1: case 7: id = kHome; break;
      case 2: id = kIns; break;
      case 3: id = kDel; break;
      case 4: case 8: id = kEnd; break;
      case 5: id = kPgUp; break;
      case 6: id = kPgDn; break;
      case 11: case 12: case 13: case 14: case 15: id = NamedKeyAfter(kF1, p0 - 11); break;
      case 17: case 18: case 19: case 20: case 21: id = NamedKeyAfter(kF6, p0 - 17); break;
      case 23: id = kF11; break;
      case 24: id = kF12; break;
      case 57427: id = kCenter; break;  // the keypad's middle key in the keyboard protocol
      default: return emit(kUnknownKey);
    }
    return emit(NamedPcKey(id, ColumnOf(f.At(1, 1))));
  }
  int mod = f.count >= 2 ? f.At(1, 1) : (ss3 && f.count == 1 ? p0 : 1);
  if (!ss3 && f.count == 1 && p0 > 1) return emit(kUnknownKey);
  Modifier column = ColumnOf(mod);
  switch (final) {
    case 'A': return emit(NamedPcKey(kUp, column));
    case 'B': return emit(NamedPcKey(kDown, column));
    case 'C': return emit(NamedPcKey(kRight, column));
    case 'D': return emit(NamedPcKey(kLeft, column));
    case 'H': return emit(NamedPcKey(kHome, column));
    case 'F': return emit(NamedPcKey(kEnd, column));
    case 'E': return emit(NamedPcKey(kCenter, column));
    case 'P': return emit(NamedPcKey(kF1, column));
    case 'Q': return emit(NamedPcKey(kF2, column));
    case 'R': return emit(NamedPcKey(kF3, column));
    case 'S': return emit(NamedPcKey(kF4, column));
    case 'Z': return emit(ss3 ? kUnknownKey : NamedPcKey(kBackTab, kPlain));
    default: break;
  }
  // rxvt: shifted arrows as CSI a-d, ctrl arrows as SS3 a-d.
  if (f.count == 0 && final >= 'a' && final <= 'd') {
    static constexpr NamedKey kArrows[] = {kUp, kDown, kRight, kLeft};
    return emit(NamedPcKey(kArrows[final - 'a'], ss3 ? kCtrl : kShift));
  }
  if (ss3 && f.count == 0) {
    // The keypad in application mode.
    if (final == 'M') return emit(Key{13, 0});
    static constexpr std::string_view kPad = "jklmnopqrstuvwxyX";
    static constexpr std::string_view kPadChars = "*+,-./0123456789=";
    size_t at = kPad.find(final);
    if (at != std::string_view::npos) return emit(Key{static_cast<uint8_t>(kPadChars[at]), 0});
  }
  emit(kUnknownKey);
}

// What a complete `ESC [ ...` or `ESC O ...` sequence is: a report, a key event of the
// keyboard protocol, or a key in the xterm forms.
void SequenceInput(bool ss3, std::string_view params, std::string_view intermediates, char final,
                   std::vector<Input>& out) {
  CsiFields f;
  bool parsed = ParseCsiFields(params, f);
  if (!ss3 && IsReport(params, intermediates, final, f)) return Report(params, final, out);
  if (!intermediates.empty()) return out.push_back(KeyInput(kUnknownKey));
  if (!ss3 && final == 'u') {
    if (!parsed || f.count == 0) return out.push_back(KeyInput(kUnknownKey));
    return DecodeProtocolKey(f, out);
  }
  GenericKey(ss3, params, final, out);
}

// Length of a complete UTF-8 character at the start of `s` and its code point; 0 when the
// bytes are not UTF-8; -1 when they could be its start but more bytes are needed.
int Utf8Length(std::string_view s, char32_t& cp) {
  auto b = static_cast<uint8_t>(s[0]);
  int len;
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<size_t>(i) >= s.size()) return -1;
    auto c = static_cast<uint8_t>(s[static_cast<size_t>(i)]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
    // Refuse overlong forms and surrogates as soon as the second byte shows them.
    if (i == 1 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) ||
                   (b == 0xF4 && c >= 0x90)))
      return 0;
  }
  if (cp < min) return 0;
  return len;
}

// What a decoding step returns while the bytes so far may be the start of a longer key.
constexpr size_t kNeedMore = 0;

// The terminal's own key strings at the start of `s` (an Esc and more): the longest that
// matches, unless a longer one may still come. The bytes used, kNeedMore, or nothing when
// none matches.
std::optional<size_t> TableKey(const KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  size_t best = 0;
  Key key;
  for (const auto& [seq, k] : d.table) {
    if (seq.size() > s.size()) {
      if (!final && seq.compare(0, s.size(), s) == 0) return kNeedMore;
    } else if (seq.size() > best && s.compare(0, seq.size(), seq) == 0) {
      best = seq.size();
      key = k;
    }
  }
  if (best == 0) return std::nullopt;
  out.push_back(KeyInput(key));
  return best;
}

// `ESC [` or `ESC O` and what follows: its parameter and intermediate bytes, and its final
// byte. Gives the bytes used, or kNeedMore.
size_t DecodeSequence(KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  auto emit = [&out](Key key) { out.push_back(KeyInput(key)); };
  const auto c = static_cast<uint8_t>(s[1]);
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
  if (i > kLongestSequence) {
    // No key is this long: swallow it rather than wait without end. Cut off by the end
    // of the read, its rest is dropped as it comes, so that the keys after it do not
    // depend on where the reads end.
    emit(kUnknownKey);
    if (i == s.size() && !final) {
      d.dropping = i > params_end ? Dropping::kIntermediates : Dropping::kParameters;
    }
    bool ends = i < s.size() && s[i] >= 0x40 && s[i] <= 0x7e;
    return ends ? i + 1 : i;
  }
  if (i == s.size()) {
    if (!final) return kNeedMore;
    emit(s.size() == 2 ? AltKey(c) : kUnknownKey);  // Alt+[ or Alt+O, or a torn sequence
    return s.size();
  }
  auto f = static_cast<uint8_t>(s[i]);
  if (f < 0x40 || f > 0x7e) {
    emit(kUnknownKey);  // broken off by a control or high byte, which is decoded anew
    return i;
  }
  SequenceInput(c == 'O', s.substr(2, params_end - 2), s.substr(params_end, i - params_end),
                static_cast<char>(f), out);
  return i + 1;
}

// Esc and the byte `c` after it, as Alt with that key; gives the bytes used.
size_t AltWith(uint8_t c, std::vector<Input>& out) {
  Key key;
  if (c == 13) {
    key = Key{0, scan::kAltEnter};
  } else if (c == 127 || c == 8) {
    key = Key{0, scan::kAltBackspace};
  } else if (c == 9) {
    key = Key{0, scan::kAltTab};
  } else if (c >= 0x20 && c < 0x7f) {
    key = AltKey(c);
  } else {
    out.push_back(KeyInput(Key{27, 0}));  // Esc, and the next byte is a key of its own
    return 1;
  }
  out.push_back(KeyInput(key));
  return 2;
}

// What starts with Esc: Esc alone (once no more can come), the terminal's own strings, an
// answer to an OSC question, a CSI or SS3 sequence, or Alt with a key.
size_t DecodeEscape(KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  if (s.size() == 1) {
    if (!final) return kNeedMore;
    out.push_back(KeyInput(Key{27, 0}));
    return 1;
  }
  if (std::optional<size_t> used = TableKey(d, s, final, out)) return *used;
  auto c = static_cast<uint8_t>(s[1]);
  if (c == ']') {
    size_t used = OscAnswer(s, out, final);
    if (used != kNoAnswer) return used;
  }
  if (c == '[' || c == 'O') return DecodeSequence(d, s, final, out);
  return AltWith(c, out);
}

// A byte from 0x80 up: the UTF-8 character it starts, or itself as a code page 437 code.
size_t DecodeHighByte(std::string_view s, bool final, std::vector<Input>& out) {
  char32_t cp = 0;
  int len = Utf8Length(s, cp);
  if (len < 0 && !final) return kNeedMore;
  if (len <= 0) {
    out.push_back(KeyInput(Key{static_cast<uint8_t>(s[0]), 0}));  // not UTF-8
    return 1;
  }
  out.push_back(KeyInput(CharacterKey(cp)));
  return static_cast<size_t>(len);
}

// Decodes one key (or report) at the start of `s`, appends what it was to `out`, and
// returns the bytes it used; kNeedMore when `s` is the start of a longer key and `final`
// is false.
size_t DecodeOne(KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  auto b = static_cast<uint8_t>(s[0]);
  if (b == 0x1b) return DecodeEscape(d, s, final, out);
  if (b >= 0x80) return DecodeHighByte(s, final, out);
  if (b == 0) {
    out.push_back(KeyInput(Key{0, scan::kCtrlAt}));
  } else if (b == 127) {
    out.push_back(KeyInput(Key{8, 0}));  // Backspace
  } else {
    out.push_back(KeyInput(Key{b, 0}));
  }
  return 1;
}

// Drops what follows of an overlong sequence, by the same rule that reads a whole one: its
// parameter bytes, its intermediate bytes, and its final byte, which ends it; any other
// byte ends it too and is decoded anew. Returns the bytes dropped.
size_t DropOverlongRest(KeyDecoder& d, std::string_view s) {
  size_t i = 0;
  if (d.dropping == Dropping::kParameters) {
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  }
  size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
  if (i > params_end) d.dropping = Dropping::kIntermediates;
  if (i == s.size()) return i;
  d.dropping = Dropping::kNo;
  return s[i] >= 0x40 && s[i] <= 0x7e ? i + 1 : i;
}

// Decodes as many keys from the pending bytes as are complete (all of them when `final`,
// which also ends an overlong sequence: the Esc wait says nothing more of it comes).
void Run(KeyDecoder& d, bool final, std::vector<Input>& out) {
  size_t at = 0;
  std::string_view s = d.pending;
  while (at < s.size()) {
    if (d.dropping != Dropping::kNo) {
      at += DropOverlongRest(d, s.substr(at));
      continue;
    }
    size_t used = DecodeOne(d, s.substr(at), final, out);
    if (used == kNeedMore) break;
    at += used;
  }
  d.pending.erase(0, at);
  if (final) d.dropping = Dropping::kNo;
}

}  // namespace

void InitKeyDecoder(KeyDecoder& d, const TerminalCaps& caps) {
  d = KeyDecoder{};
  std::vector<std::pair<std::string, Key>> all;
  all.reserve(std::size(kFixedForms) + caps.keys.size());
  for (const auto& [seq, id] : kFixedForms) all.emplace_back(seq, NamedPcKey(id, kPlain));
  for (const auto& entry : caps.keys) {
    const auto& seq = entry.second;
    Key key;
    if (seq.size() < 2 || seq[0] != '\x1b' || !KeyOfCap(entry.first, key)) continue;
    all.emplace_back(seq, key);
  }
  // Sorted by sequence; of capabilities with the same sequence the last one names the key.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  d.table.reserve(all.size());
  for (auto& entry : all) {
    if (!d.table.empty() && d.table.back().first == entry.first) d.table.back() = std::move(entry);
    else d.table.push_back(std::move(entry));
  }
}

void DecodeKeys(KeyDecoder& d, const uint8_t* bytes, size_t count, std::vector<Input>& out) {
  d.pending.append(reinterpret_cast<const char*>(bytes), count);
  Run(d, false, out);
}

void FlushPendingKeys(KeyDecoder& d, std::vector<Input>& out) { Run(d, true, out); }

}  // namespace platform
