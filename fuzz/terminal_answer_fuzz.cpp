// terminal_answer_fuzz.cpp: libFuzzer target: the terminal's answers of every kind (strings
// and reports, 7-bit and 8-bit, well formed, cut short, overlong, nested, holding any bytes)
// mixed with keys, in reads of any size, with the Esc wait and an answer's silence between
// them. No byte of an answer may ever come out as a key, every key around the answers must,
// in its order, and every answer that says something of ours (the background colour, the
// keyboard protocol, the device attributes) must say it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/terminfo.h"
#include "platform/terminal/key_decoder.h"

namespace {

using platform::Input;
using platform::InputKind;
using platform::Key;

constexpr size_t kHeldBackLimit = 64;
// The background colour's answer after its introducer, and the colour it says.
constexpr std::string_view kColourText = "11;rgb:0/80/fff";
constexpr platform::Rgb kColour = 0x0080ff;

void Require(bool holds) {
  if (!holds) std::abort();
}

// The fuzzer's bytes, read one choice at a time; 0 once they run out.
struct Choices {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Empty() const { return at >= size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

// What a step of the stream is: bytes the terminal sends, or a pause in them: the Esc wait,
// or the longer silence that ends an answer cut short (the Esc wait passing first).
enum class Step : uint8_t { kBytes, kEscWait, kSilence };
struct Part {
  Step step;
  std::string bytes;
};

// The stream being made, and what decoding it must give.
struct Script {
  std::vector<Part> parts;
  std::vector<Input> keys;    // every key, in order
  std::vector<Input> events;  // every answer of ours, in order
  bool due = false;           // the tool's questions open (8-bit answers and bare strings then)
  bool after_lone_lead = false;  // the last key was a lone UTF-8 lead byte (a Latin-1 letter)

  void Send(const std::string& bytes) {
    // A Latin-1 letter that is a UTF-8 lead, right before a byte that continues UTF-8, would
    // be read as one character with it: the one reading of the bytes that no rule can tell.
    // A person types the two apart, so the Esc wait stands between them here.
    auto first = static_cast<uint8_t>(bytes[0]);
    if (after_lone_lead && first >= 0x80 && first < 0xc0) Pause(Step::kEscWait);
    after_lone_lead = false;
    parts.push_back({Step::kBytes, bytes});
  }
  void Pause(Step step) {
    parts.push_back({step, {}});
    after_lone_lead = false;
  }
};

struct KeyForm {
  const char* bytes;
  Key key;
  bool apart;  // a prefix of longer forms (Esc alone, Alt with a string's letter): typed apart
};
// key form              the PC key                              typed apart
const KeyForm kKeys[] = {
    {"a", {'a', 0}, false},
    {"2", {'2', 0}, false},
    {"5", {'5', 0}, false},
    {"\r", {13, 0}, false},
    {" ", {' ', 0}, false},
    {"\x7f", {8, 0}, false},
    {"\x1b[A", {0, platform::scan::kUp}, false},
    {"\x1b[1;5D", {0, platform::scan::kCtrlLeft}, false},
    {"\x1b[3~", {0, platform::scan::kDelete}, false},
    {"\x1bOP", {0, platform::scan::kF1}, false},
    {"\x1b[97;5u", {1, 0}, false},  // Ctrl+A as the keyboard protocol sends it
    {"\x1bx", {0, 45}, false},       // Alt+X
    {"\xc3\xa9", {130, 0}, false},  // e acute in UTF-8
    {"\x1b", {27, 0}, true},
    {"\x1bP", {0, 25}, true},  // Alt+P
    {"\x1b]", {0, 27}, true},  // Alt+]
};

// Appends one key to the script.
void AddKey(Script& s, Choices& c) {
  uint8_t pick = c.Next();
  if (pick >= 0xf0) {
    // A byte that is no UTF-8 start in this place: a Latin-1 letter or, while no answer is
    // due, a C1 code as a code page types it. Each is one key, whatever follows.
    uint8_t b = c.Next();
    if (b < 0x80) b |= 0x80;
    if (s.due && b < 0xa0) b = 0xe9;  // a C1 code would begin an answer
    const bool lead = b >= 0xc2 && b <= 0xf4;
    s.Send(std::string(1, static_cast<char>(b)));
    s.keys.push_back(platform::KeyInput(Key{b, 0}));
    // A lead byte with nothing after it waits for the rest of its character: the Esc wait
    // ends that wait, as the next key would.
    if (lead) {
      s.after_lone_lead = true;
      if ((pick & 1) != 0) s.Pause(Step::kEscWait);
    }
    return;
  }
  const KeyForm& k = kKeys[pick % std::size(kKeys)];
  s.Send(k.bytes);
  s.keys.push_back(platform::KeyInput(k.key));
  if (k.apart) s.Pause(Step::kEscWait);
}

// Bytes for inside an answer: anything but what would end it (or nest in it) early. Enter,
// digits and the quit number among them, which must never become keys.
std::string Filler(Choices& c, bool report, bool eight_bit, size_t length) {
  std::string text;
  while (text.size() < length) {
    uint8_t b = c.Next();
    if ((b & 0x0f) == 0) {
      text += "252\r";
      continue;
    }
    // Esc always; BEL in a string; a final byte in a report; in an 8-bit string, the C1 ST
    // and the C1 string introducers, which nest there.
    const bool c1_string_byte = b == 0x9c || b == 0x90 || b == 0x98 || b == 0x9d || b == 0x9e || b == 0x9f;
    const bool ends = b == 0x1b || (report ? b >= 0x40 && b <= 0x7e : b == 0x07 || (eight_bit && c1_string_byte));
    text += static_cast<char>(ends ? '0' : b);
  }
  return text;
}

// How long the filler of an answer is: none, short, or past what the decoder holds.
size_t FillerLength(uint8_t pick) {
  switch (pick % 4) {
    case 0: return 0;
    case 1: return pick % 16;
    case 2: return kHeldBackLimit + pick;
    default: return 3 * kHeldBackLimit;
  }
}

// A string: its introducer, its text (with a string nested in it, or filler), its terminator;
// `within_eight_bit` when it is nested in a string begun in 8-bit form, where C1 introducers
// nest too. Gives the bytes and, in `colour`, whether it says the background colour.
std::string MakeString(Script& s, Choices& c, bool within_eight_bit, bool& colour) {
  const uint8_t pick = c.Next();
  const bool eight_bit = s.due && (pick & 0x80) != 0;
  // Strings without a form of their own (SOS, PM, APC, an OSC without its number) begin an
  // answer only while one is due.
  static constexpr const char* kBodies[] = {"]11;rgb:0/80/fff", "]10;rgb:1/2/3", "P1$r0m", "P>|term 2.0",
                                            "X text", "^text", "_Gi=1;OK", "]x"};
  static_assert(std::string_view(kBodies[0]).substr(1) == kColourText);
  const size_t kinds = s.due ? std::size(kBodies) : 4;
  std::string body = kBodies[(pick >> 2) % kinds];
  const char letter = body[0];
  std::string bytes = eight_bit ? std::string(1, static_cast<char>(letter + 0x40)) : std::string("\x1b") + letter;
  bytes += body.substr(1);
  const uint8_t shape = c.Next();
  colour = body[0] == ']' && body[1] == '1' && body[2] == '1';
  if ((shape & 3) == 1) {
    // Nested: a whole string inside its text (8-bit introducers nest only in 8-bit strings).
    bool inner_colour = false;
    Script inner{{}, {}, {}, eight_bit};
    bytes += MakeString(inner, c, within_eight_bit || eight_bit, inner_colour);
    colour = false;
  }
  const size_t filler = FillerLength(c.Next());
  if (filler > 0) {
    bytes += "\r" + Filler(c, false, within_eight_bit || eight_bit, filler);  // an Enter first: no colour is read so
    colour = false;
  }
  switch ((shape >> 2) & 3) {
    case 0: bytes += "\x07"; break;
    case 1: bytes += eight_bit ? "\x9c" : "\x1b\\"; break;
    default: bytes += "\x1b\\"; break;
  }
  return bytes;
}

// A report: `CSI ? ... u` (the keyboard protocol), `CSI ? ... c` (the device attributes),
// or one that says nothing of ours; filler among its parameters.
std::string MakeReport(Script& s, Choices& c, InputKind& meaning) {
  const uint8_t pick = c.Next();
  const bool eight_bit = s.due && (pick & 0x80) != 0;
  static constexpr const char* kBodies[] = {"?0u", "?62;22c", ">1;10;0c", "?2026;2$y", "<0;10;5M"};
  std::string body = kBodies[(pick >> 2) % std::size(kBodies)];
  meaning = body == "?0u" ? InputKind::kProtocolAnswer : body == "?62;22c" ? InputKind::kDeviceAnswer : InputKind::kKey;
  std::string bytes = eight_bit ? std::string("\x9b") : std::string("\x1b[");
  bytes += body.substr(0, 1);
  bytes += Filler(c, true, eight_bit, FillerLength(c.Next()));
  bytes += body.substr(1);
  return bytes;
}

// Appends one answer, whole or cut short, to the script.
void AddAnswer(Script& s, Choices& c) {
  const uint8_t how = c.Next();
  bool colour = false;
  InputKind meaning = InputKind::kKey;
  std::string bytes;
  const bool report = (how & 1) != 0;
  if (report) {
    bytes = MakeReport(s, c, meaning);
  } else {
    bytes = MakeString(s, c, false, colour);
  }
  // The bytes that begin the answer, after which it is one whoever reads it.
  const size_t begun = report ? (bytes[0] == '\x1b' ? 3 : 1) : (bytes[0] == '\x1b' ? 5 : 1);
  if ((how & 6) == 6 && bytes.size() > begun + 1) {
    // Cut short: the terminal stops, the Esc wait and then the silence pass.
    bytes.resize(begun + c.Next() % (bytes.size() - begun - 1));
    s.Send(bytes);
    s.Pause(Step::kEscWait);
    s.Pause(Step::kSilence);
    // An Esc last is taken at the Esc wait for the terminator it may begin: the colour is
    // then read when all before it is the colour's answer.
    const std::string_view kept(bytes);
    if (!report && kept.ends_with('\x1b') && kept.substr(kept[0] == '\x1b' ? 2 : 1) == std::string(kColourText) + '\x1b')
      s.events.push_back(Input{InputKind::kBackgroundAnswer, Key{}, kColour});
    return;
  }
  s.Send(bytes);
  if (colour) s.events.push_back(Input{InputKind::kBackgroundAnswer, Key{}, kColour});
  if (meaning != InputKind::kKey) s.events.push_back(platform::EventInput(meaning));
  if (meaning == InputKind::kDeviceAnswer) s.due = false;
}

// Decodes the script, each run of bytes cut into reads of lengths drawn from `seed`.
std::vector<Input> Decode(const platform::KeyDecoder& fresh, bool due, const Script& s, uint8_t seed) {
  platform::KeyDecoder d = fresh;
  if (due) platform::ExpectAnswers(d);
  std::vector<Input> out;
  uint32_t state = 0x9E3779B9u ^ seed;
  for (const Part& part : s.parts) {
    if (part.step != Step::kBytes) {
      platform::FlushPendingKeys(d, out);
      if (part.step == Step::kSilence && platform::AnswerPending(d)) platform::DropCutShortAnswer(d);
    } else {
      for (size_t at = 0; at < part.bytes.size();) {
        state = state * 1664525u + 1013904223u;
        size_t n = std::min<size_t>(1 + (state >> 24) % 40, part.bytes.size() - at);
        platform::DecodeKeys(d, reinterpret_cast<const uint8_t*>(part.bytes.data() + at), n, out);
        Require(d.pending.size() <= kHeldBackLimit && d.answer.text.size() <= kHeldBackLimit);
        at += n;
      }
    }
  }
  platform::FlushPendingKeys(d, out);
  Require(!platform::KeyPending(d) && !platform::AnswerPending(d));
  return out;
}

}  // namespace

// The first byte says whether the tool's questions are open and seeds the reads; the rest
// picks keys and answers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const platform::KeyDecoder fresh = [] {
    platform::TerminalCaps caps;
    if (!platform::LoadTerminalCaps("xterm-256color", caps)) caps = platform::FallbackTerminalCaps();
    platform::KeyDecoder d;
    platform::InitKeyDecoder(d, caps);
    return d;
  }();
  Choices c{data + 1, size - 1};
  Script s;
  const bool due = (data[0] & 1) != 0;
  s.due = due;
  while (!c.Empty() && s.parts.size() < 200) {
    uint8_t what = c.Next();
    if (what < 0x60) {
      AddKey(s, c);
    } else if (what < 0xf0) {
      AddAnswer(s, c);
    } else {
      s.Pause((what & 1) != 0 ? Step::kEscWait : Step::kSilence);
    }
  }
  if (s.parts.empty()) return 0;
  std::vector<Input> out = Decode(fresh, due, s, data[0]);
  std::vector<Input> keys, events;
  for (const Input& in : out) (in.kind == InputKind::kKey ? keys : events).push_back(in);
  Require(keys == s.keys);
  Require(events == s.events);
  return 0;
}
