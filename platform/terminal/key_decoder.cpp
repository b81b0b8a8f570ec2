// key_decoder.cpp: the terminal's key strings and the common forms to PC keys, the terminal's
// answers and reports kept apart from keys, and the keyboard protocol's events handed to its
// own decoder.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/terminal/background_colour.h"
#include "platform/terminal/csi_fields.h"
#include "platform/terminal/keyboard_protocol.h"
#include "platform/utf8.h"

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
  // kf1 to kf63: the rest of the name is the number, all of it.
  int n = 0;
  const char* const last = cap.data() + cap.size();
  if (cap.starts_with("kf") && std::from_chars(cap.data() + 2, last, n).ptr == last) {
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

// Whether `ESC [ params final` (no private marker: those are answers, taken apart) is a
// report of the terminal, not a key: mode, status and window reports, focus changes, and
// cursor positions other than row 1 (`CSI 1 ; m R` is also F3 with modifiers on xterm).
bool IsReport(std::string_view params, std::string_view intermediates, char final, const CsiFields& f) {
  if (intermediates == "$" && final == 'y') return true;
  if (!intermediates.empty()) return false;
  if (final == 'n' || final == 't') return true;
  if ((final == 'I' || final == 'O') && params.empty()) return true;
  return final == 'R' && f.count == 2 && f.At(0) != 1;
}

// --- The terminal's answers ---------------------------------------------------------------
// A string runs to its terminator, BEL or ST (ESC \, or the C1 ST in a string begun in 8-bit
// form), whatever it holds: Enter, digits, escape sequences. A string begun inside it nests
// (its terminator ends the inner one only), so that no part of either is ever a key. A report
// runs to its final byte; an Esc breaks it off and starts what comes next. The decoder holds
// no more of an answer than the longest sequence; past that it is dropped, its bytes still
// the answer's up to its end. Only the silence of kAnswerSilenceMs ends an answer cut short.

constexpr uint8_t kEsc = 0x1b;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kC1First = 0x80;  // C1 controls are 0x80..0x9f: Esc and 0x40..0x5f
constexpr uint8_t kC1Csi = 0x9b;
constexpr uint8_t kC1St = 0x9c;

// Whether `c` after an Esc begins a string: DCS (P), SOS (X), OSC (]), PM (^), APC (_).
bool IsStringIntroducer(uint8_t c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }
// Whether the C1 byte `b` begins a string in 8-bit form (the same letters, 0x40 lower).
bool IsC1StringIntroducer(uint8_t b) {
  return b >= kC1First && b < 0xa0 && IsStringIntroducer(static_cast<uint8_t>(b - 0x40));
}
// Whether `c` after `ESC [` is a private marker: answers and reports, never a key.
bool IsPrivateMarker(uint8_t c) { return c >= '<' && c <= '?'; }

// Begins an answer of `kind` whose introducer is `letter` (the letter after Esc).
void BeginAnswer(KeyDecoder& d, AnswerKind kind, bool eight_bit, char letter) {
  d.answer = Answer{};
  d.answer.kind = kind;
  d.answer.eight_bit = eight_bit;
  d.answer.depth = 1;
  d.answer.text = letter;
}

// Keeps `b` as what the answer says, while it fits.
void Hold(Answer& a, uint8_t b) {
  if (a.text.size() < kLongestSequence) a.text += static_cast<char>(b);
  else a.dropped = true;
}

// What an ended string meant: the background colour for `OSC 11 ; rgb:...`, else nothing.
void StringMeaning(const Answer& a, std::vector<Input>& out) {
  constexpr std::string_view kColour = "]11;";
  Rgb colour = 0;
  if (a.nested || a.dropped || !a.text.starts_with(kColour)) return;
  if (ParseColourAnswer(std::string_view(a.text).substr(kColour.size()), colour))
    out.push_back(Input{InputKind::kBackgroundAnswer, Key{}, colour});
}

// One string of the answer ended; true when that was the answer's own (it is then over).
bool EndOneString(KeyDecoder& d, std::vector<Input>& out) {
  if (--d.answer.depth > 0) return false;
  StringMeaning(d.answer, out);
  d.answer = Answer{};
  return true;
}

// Takes the bytes of the string under way at the start of `s`; gives the bytes it used.
size_t ContinueString(KeyDecoder& d, std::string_view s, std::vector<Input>& out) {
  Answer& a = d.answer;
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (a.after_esc) {
      a.after_esc = b == kEsc;
      if (b == '\\') {
        if (EndOneString(d, out)) return i + 1;
      } else if (IsStringIntroducer(b)) {
        ++a.depth;
        a.nested = true;
      } else {
        Hold(a, kEsc);
        if (b != kEsc) Hold(a, b);
      }
    } else if (b == kEsc) {
      a.after_esc = true;
    } else if (b == kBel || (a.eight_bit && b == kC1St)) {
      if (EndOneString(d, out)) return i + 1;
    } else if (a.eight_bit && IsC1StringIntroducer(b)) {
      ++a.depth;
      a.nested = true;
    } else {
      Hold(a, b);
    }
  }
  return s.size();
}

// What an ended report meant: the answers to the tool's own questions, `CSI ? flags u` (the
// keyboard protocol) and `CSI ? ... c` (the device attributes, the last answer due); any
// other report is nothing.
void ReportMeaning(KeyDecoder& d, uint8_t final, std::vector<Input>& out) {
  const std::string& text = d.answer.text;  // "[", the marker, the parameters
  if (text.size() < 2 || text[1] != '?') return;
  if (final == 'u') out.push_back(EventInput(InputKind::kProtocolAnswer));
  if (final == 'c') {
    out.push_back(EventInput(InputKind::kDeviceAnswer));
    d.answers_due = false;
  }
}

// Takes the bytes of the report under way at the start of `s`; gives the bytes it used.
size_t ContinueReport(KeyDecoder& d, std::string_view s, std::vector<Input>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b == kEsc) {
      d.answer = Answer{};  // broken off: the Esc is decoded anew
      return i;
    }
    if (b >= 0x40 && b <= 0x7e) {
      ReportMeaning(d, b, out);
      d.answer = Answer{};
      return i + 1;
    }
    Hold(d.answer, b);
  }
  return s.size();
}

// What StringStart gives for bytes that begin no string (Alt with the letter, and the keys
// after it).
constexpr size_t kNoString = static_cast<size_t>(-1);

// Whether `ESC ] number ;` or `ESC P params final` (with a parameter or an intermediate) is
// at the start of `s`, the forms of the answers to OSC and DCS questions, which no one types:
// 1 when it is, 0 while it may still be, -1 when it is not.
int StringForm(std::string_view s, bool final) {
  constexpr size_t kLongestNumber = 3;
  size_t i = 2;
  if (s[1] == ']') {
    while (i < s.size() && i < 2 + kLongestNumber && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == s.size()) return final ? -1 : 0;
    return i > 2 && s[i] == ';' ? 1 : -1;
  }
  if (s[1] != 'P') return -1;
  while (i < s.size() && i < kLongestSequence && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  while (i < s.size() && i < kLongestSequence && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
  if (i == kLongestSequence) return 1;
  if (i == s.size()) return final ? -1 : 0;
  return i > 2 && s[i] >= 0x40 && s[i] <= 0x7e ? 1 : -1;
}

// A string begun by `ESC letter` at the start of `s`: while answers are due, any string
// introducer with a byte behind it; at any time, the forms no one types. Gives the bytes
// used (the introducer: what follows is the string's), kNeedMore, or kNoString.
size_t StringStart(KeyDecoder& d, std::string_view s, bool final) {
  if (s.size() == 2) return final ? kNoString : 0;
  int form = d.answers_due ? 1 : StringForm(s, final);
  if (form == 0) return 0;
  if (form < 0) return kNoString;
  BeginAnswer(d, AnswerKind::kString, false, s[1]);
  return 2;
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
  if (!ss3 && IsReport(params, intermediates, final, f)) return;
  if (!intermediates.empty()) return out.push_back(KeyInput(kUnknownKey));
  if (!ss3 && final == 'u') {
    if (!parsed || f.count == 0) return out.push_back(KeyInput(kUnknownKey));
    return DecodeProtocolKey(f, out);
  }
  GenericKey(ss3, params, final, out);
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

// What starts with Esc: Esc alone (once no more can come), the terminal's own strings, the
// start of an answer, a CSI or SS3 sequence, or Alt with a key.
size_t DecodeEscape(KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  if (s.size() == 1) {
    if (!final) return kNeedMore;
    out.push_back(KeyInput(Key{27, 0}));
    return 1;
  }
  if (std::optional<size_t> used = TableKey(d, s, final, out)) return *used;
  auto c = static_cast<uint8_t>(s[1]);
  if (c == '[' && s.size() > 2 && IsPrivateMarker(static_cast<uint8_t>(s[2]))) {
    BeginAnswer(d, AnswerKind::kReport, false, '[');
    return 2;
  }
  if (IsStringIntroducer(c)) {
    size_t used = StringStart(d, s, final);
    if (used != kNoString) return used;
  }
  if (c == '[' || c == 'O') return DecodeSequence(d, s, final, out);
  return AltWith(c, out);
}

// A byte from 0x80 up: the UTF-8 character it starts; else, while answers are due, the C1
// introducer of an answer in 8-bit form; else itself as a code page 437 code, one key, as a
// terminal not in UTF-8 sends it (a Latin-1 letter, or a C1 code a code page types).
size_t DecodeHighByte(KeyDecoder& d, std::string_view s, bool final, std::vector<Input>& out) {
  char32_t cp = 0;
  int len = Utf8Length(s, cp);
  if (len < 0 && !final) return kNeedMore;
  if (len <= 0) {
    const auto b = static_cast<uint8_t>(s[0]);
    const auto letter = static_cast<char>(b - 0x40);
    if (d.answers_due && b == kC1Csi) {
      BeginAnswer(d, AnswerKind::kReport, true, letter);
    } else if (d.answers_due && IsC1StringIntroducer(b)) {
      BeginAnswer(d, AnswerKind::kString, true, letter);
    } else {
      out.push_back(KeyInput(Key{b, 0}));  // not UTF-8
    }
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
  if (b >= 0x80) return DecodeHighByte(d, s, final, out);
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
    if (d.answer.kind == AnswerKind::kString) {
      at += ContinueString(d, s.substr(at), out);
      continue;
    }
    if (d.answer.kind == AnswerKind::kReport) {
      at += ContinueReport(d, s.substr(at), out);
      continue;
    }
    if (d.dropping != Dropping::kNo) {
      at += DropOverlongRest(d, s.substr(at));
      continue;
    }
    size_t used = DecodeOne(d, s.substr(at), final, out);
    if (used == kNeedMore) break;
    at += used;
  }
  d.pending.erase(0, at);
  if (!final) return;
  d.dropping = Dropping::kNo;
  // An Esc last in a string, and then the Esc wait: the backslash of its ST is not coming
  // after all, and the Esc counts as that terminator rather than as a key after it.
  if (d.answer.kind == AnswerKind::kString && d.answer.after_esc) {
    d.answer.after_esc = false;
    EndOneString(d, out);
  }
}

// Makes the table from the key strings, once: the fixed forms and every capability the
// decoder knows, sorted by sequence; of capabilities with the same sequence the last one
// names the key.
void MakeTable(KeyDecoder& d) {
  if (d.table_made) return;
  d.table_made = true;
  std::vector<std::pair<std::string, Key>> all;
  all.reserve(std::size(kFixedForms) + d.strings.size());
  for (const auto& [seq, id] : kFixedForms) all.emplace_back(seq, NamedPcKey(id, kPlain));
  for (const auto& entry : d.strings) {
    const auto& seq = entry.second;
    Key key;
    if (seq.size() < 2 || seq[0] != '\x1b' || !KeyOfCap(entry.first, key)) continue;
    all.emplace_back(seq, key);
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  d.table.reserve(all.size());
  for (auto& entry : all) {
    if (!d.table.empty() && d.table.back().first == entry.first) d.table.back() = std::move(entry);
    else d.table.push_back(std::move(entry));
  }
  d.strings.clear();
}

}  // namespace

void InitKeyDecoder(KeyDecoder& d, const TerminalCaps& caps) {
  d = KeyDecoder{};
  d.strings = caps.keys;
}

void DecodeKeys(KeyDecoder& d, const uint8_t* bytes, size_t count, std::vector<Input>& out) {
  MakeTable(d);
  d.pending.append(reinterpret_cast<const char*>(bytes), count);
  Run(d, false, out);
}

void FlushPendingKeys(KeyDecoder& d, std::vector<Input>& out) {
  MakeTable(d);
  Run(d, true, out);
}

void ExpectAnswers(KeyDecoder& d) { d.answers_due = true; }

void DropCutShortAnswer(KeyDecoder& d) { d.answer = Answer{}; }

}  // namespace platform
