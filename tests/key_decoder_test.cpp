// key_decoder_test.cpp: terminal bytes in, PC keys out, for the terminal descriptions the
// tool meets most (xterm-256color, screen, linux) and the fallback.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::Key;
namespace scan = platform::scan;

// The key expected where the decoder takes a whole sequence but has no PC key for it: an unlisted
// CSI number, a terminal report, a paste bracket, a character outside the code page.
constexpr Key kUnknown = platform::kUnknownKey;
// A character key: the code is set and the scan is 0. The cast keeps values up to 255, so a high
// byte such as 0xe9 stays 233.
constexpr Key Code(int code) { return Key{static_cast<uint8_t>(code), 0}; }
// An extended key, told from a character by its code of 0; the scan says which one, as 45 for
// Alt+x.
constexpr Key Scan(int s) { return Key{0, static_cast<uint8_t>(s)}; }

// Keys as text, so that a failed comparison prints both lists readably: the letter a and then
// Alt+x give "{97,0}{0,45}".
std::string Show(const std::vector<Key>& keys) {
  std::string s;
  for (Key k : keys) s += "{" + std::to_string(k.code) + "," + std::to_string(k.scan) + "}";
  return s;
}

// Bytes arriving in reads (split where a read ends), then the Esc wait, and the keys.
struct Case {
  const char* what;
  // Each string goes to the decoder in a call of its own, so a sequence spread over two strings
  // tests what is kept between reads.
  std::vector<std::string> reads;
  // What must have come out in all, the keys released by the final flush included.
  std::vector<Key> keys;
};

// Every row runs under all four terminal descriptions, so only forms that decode alike in each
// belong here. Literals are broken after an escape, as in "\x1b" "1", because a hex escape would
// otherwise take the following digit as its own. NUL needs the counted string constructor, since a
// plain literal would end before it.
const Case kCommonCases[] = {
    {"a letter", {"a"}, {Code('a')}},
    {"DEL is Backspace", {"\x7f"}, {Code(8)}},
    {"BS is Backspace", {"\b"}, {Code(8)}},
    {"Enter", {"\r"}, {Code(13)}},
    {"LF is Ctrl+J", {"\n"}, {Code(10)}},
    {"Tab", {"\t"}, {Code(9)}},
    {"Ctrl+C is a key", {"\x03"}, {Code(3)}},
    {"NUL is Ctrl+@, never the break key", {std::string(1, '\0')}, {Scan(3)}},
    {"Esc alone after the wait", {"\x1b"}, {Code(27)}},
    {"Esc then Esc", {"\x1b", "\x1b"}, {Code(27), Code(27)}},
    {"Esc, Esc and an arrow", {"\x1b\x1b[A"}, {Code(27), Scan(scan::kUp)}},
    {"Alt+x", {"\x1bx"}, {Scan(45)}},
    {"Alt+Q and Alt+M", {"\x1bq\x1bM"}, {Scan(16), Scan(50)}},
    {"Alt+1, Alt+9, Alt+0, Alt+-, Alt+=", {"\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b="},
     {Scan(120), Scan(128), Scan(129), Scan(130), Scan(131)}},
    {"Alt+[ after the wait", {"\x1b["}, {Scan(26)}},
    {"Alt+O after the wait", {"\x1bO"}, {Scan(24)}},
    {"Alt+Enter, Alt+Backspace", {"\x1b\r\x1b\x7f"}, {Scan(28), Scan(14)}},
    {"arrows, both forms", {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"},
     {Scan(scan::kUp), Scan(scan::kDown), Scan(scan::kRight), Scan(scan::kLeft), Scan(scan::kUp),
      Scan(scan::kDown), Scan(scan::kRight), Scan(scan::kLeft)}},
    {"Home in four forms", {"\x1bOH\x1b[H\x1b[1~\x1b[7~"},
     {Scan(scan::kHome), Scan(scan::kHome), Scan(scan::kHome), Scan(scan::kHome)}},
    {"End in four forms", {"\x1bOF\x1b[F\x1b[4~\x1b[8~"},
     {Scan(scan::kEnd), Scan(scan::kEnd), Scan(scan::kEnd), Scan(scan::kEnd)}},
    {"Ins, Del, PgUp, PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
     {Scan(scan::kInsert), Scan(scan::kDelete), Scan(scan::kPageUp), Scan(scan::kPageDown)}},
    {"Ctrl+Left, Right, Home, End, PgDn, PgUp",
     {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[6;5~\x1b[5;5~"},
     {Scan(scan::kCtrlLeft), Scan(scan::kCtrlRight), Scan(scan::kCtrlHome), Scan(scan::kCtrlEnd),
      Scan(scan::kCtrlPageDown), Scan(scan::kCtrlPageUp)}},
    {"Shift+arrow is the arrow", {"\x1b[1;2D"}, {Scan(scan::kLeft)}},
    {"Alt+Up", {"\x1b[1;3A"}, {Scan(152)}},
    {"rxvt Ctrl+Left, Shift+Right", {"\x1bOd\x1b[c"}, {Scan(scan::kCtrlLeft), Scan(scan::kRight)}},
    {"F1-F4 as SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {Scan(59), Scan(60), Scan(61), Scan(62)}},
    {"F1-F5 as CSI ~", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
     {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
    {"F1-F5 of the Linux console", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
    {"F6-F12", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     {Scan(64), Scan(65), Scan(66), Scan(67), Scan(scan::kF10), Scan(scan::kF11), Scan(scan::kF12)}},
    {"Shift+F1, Ctrl+F12", {"\x1b[1;2P\x1b[24;5~"}, {Scan(84), Scan(138)}},
    {"Shift+Tab", {"\x1b[Z"}, {Scan(scan::kShiftTab)}},
    {"keypad Enter in application mode", {"\x1bOM"}, {Code(13)}},
    {"an unknown CSI key is one key", {"\x1b[99~x"}, {kUnknown, Code('x')}},
    {"a terminal report is swallowed whole", {"\x1b[?1;2c", "y"}, {kUnknown, Code('y')}},
    {"a paste bracket is swallowed", {"\x1b[200~ab\x1b[201~"}, {kUnknown, Code('a'), Code('b'), kUnknown}},
    {"a CSI cut by a control byte", {"\x1b[1\r"}, {kUnknown, Code(13)}},
    {"a torn CSI after the wait", {"\x1b[1;5"}, {kUnknown}},
    {"an overlong CSI does not wait for ever", {"\x1b[" + std::string(100, '1') + "~"},
     {kUnknown}},
    {"split: CSI in two reads", {"\x1b[", "A"}, {Scan(scan::kUp)}},
    {"split: Esc, then the rest", {"\x1b", "[1;5D"}, {Scan(scan::kCtrlLeft)}},
    {"split: parameters in two reads", {"\x1b[1;", "5C"}, {Scan(scan::kCtrlRight)}},
    {"split: the Linux F1 in two reads", {"\x1b[[", "A"}, {Scan(59)}},
    {"keys around a sequence", {"ab\x1b[Ac"}, {Code('a'), Code('b'), Scan(scan::kUp), Code('c')}},
    {"UTF-8 e acute", {"\xc3\xa9"}, {Code(130)}},
    {"UTF-8 shade and box", {"\xe2\x96\x91\xe2\x95\x90"}, {Code(176), Code(205)}},
    {"UTF-8 smiley is code 1", {"\xe2\x98\xba"}, {Code(1)}},
    {"UTF-8 house is code 127", {"\xe2\x8c\x82"}, {Code(127)}},
    {"UTF-8 no-break space is 255", {"\xc2\xa0"}, {Code(255)}},
    {"UTF-8 outside the code page", {"\xe2\x82\xac" "a"}, {kUnknown, Code('a')}},
    {"UTF-8 four bytes outside the code page", {"\xf0\x9f\x98\x80"}, {kUnknown}},
    {"UTF-8 split between reads", {"\xc3", "\xa9"}, {Code(130)}},
    {"a lone high byte is its own code", {"\xe9"}, {Code(0xe9)}},
    {"a high byte then ASCII", {"\xe9" "a"}, {Code(0xe9), Code('a')}},
    {"a bad continuation", {"\xc3("}, {Code(0xc3), Code('(')}},
    {"an overlong form", {"\xc0\xaf"}, {Code(0xc0), Code(0xaf)}},
    {"a surrogate", {"\xed\xa0\x80"}, {Code(0xed), Code(0xa0), Code(0x80)}},
    {"Esc then a high byte", {"\x1b\xe9"}, {Code(27), Code(0xe9)}},
};

// The parameter is a terminal name. Each test gets a fresh decoder, but all Decode calls within
// one test share it, so every call has to leave nothing pending for the next.
class KeyDecoderTest : public ::testing::TestWithParam<const char*> {
 protected:
  platform::KeyDecoder decoder;
  platform::TerminalCaps caps;

  void SetUp() override {
    std::string term = GetParam();
    // "fallback" stands for the built-in description and is not looked up as a terminal name.
    if (term == "fallback") {
      caps = platform::FallbackTerminalCaps();
    } else {
      // A fatal failure here keeps the test body from running, so a machine that lacks this
      // terminal's description fails instead of testing empty caps.
      ASSERT_TRUE(platform::LoadTerminalCaps(term.c_str(), caps));
    }
    platform::InitKeyDecoder(decoder, caps);
  }
  // Plays the reads in order and then lets the Esc wait run out. {"\x1b[", "A"} gives one Up key,
  // while {"\x1b["} alone is held until the flush and comes out as Alt+[.
  std::vector<Key> Decode(const std::vector<std::string>& reads) {
    std::vector<Key> keys;
    for (const std::string& bytes : reads) {
      platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    }
    // Flushed once, after the last read: a flush between reads would tear split sequences apart,
    // and none at all would leave a lone Esc to join the next case's bytes.
    platform::FlushPendingKeys(decoder, keys);
    return keys;
  }
};

TEST_P(KeyDecoderTest, CommonFormsDecodeToPcKeys) {
  for (const Case& c : kCommonCases) {
    EXPECT_EQ(Show(Decode(c.reads)), Show(c.keys)) << c.what;
    EXPECT_FALSE(platform::KeyPending(decoder)) << c.what;
  }
}

TEST_P(KeyDecoderTest, IncompleteSequencesWaitForTheRest) {
  // Each start is a true prefix of something longer; the last one is two bytes of a three-byte
  // UTF-8 character.
  for (std::string start : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x96"}) {
    std::vector<Key> keys;
    platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(start.data()), start.size(), keys);
    // Nothing may be given out early: an Esc reported now could not be taken back when the rest of
    // an arrow key arrives.
    EXPECT_TRUE(keys.empty()) << Show(keys);
    EXPECT_TRUE(platform::KeyPending(decoder));
    platform::FlushPendingKeys(decoder, keys);
    EXPECT_FALSE(platform::KeyPending(decoder));
  }
}

TEST_P(KeyDecoderTest, EveryTerminfoKeyStringIsOneKnownKey) {
  for (const auto& [cap, seq] : caps.keys) {
    // Strings of one byte, or without a leading Esc, are no escape sequences; single bytes have a
    // test of their own below.
    if (seq.size() < 2 || seq[0] != '\x1b') continue;
    std::vector<Key> keys = Decode({seq});
    // Fatal, because keys[0] is read next.
    ASSERT_EQ(keys.size(), 1u) << cap << " " << Show(keys);
    if (cap == "kent") {
      EXPECT_EQ(keys[0], Code(13));
    } else {
      EXPECT_EQ(keys[0].code, 0) << cap;
      EXPECT_NE(keys[0].scan, 0) << cap;
    }
  }
  // The keys line entry needs, as this terminal sends them.
  const std::pair<const char*, Key> kNeeded[] = {
      {"kcub1", Scan(scan::kLeft)}, {"kcuf1", Scan(scan::kRight)}, {"khome", Scan(scan::kHome)},
      {"kend", Scan(scan::kEnd)},   {"kich1", Scan(scan::kInsert)}, {"kdch1", Scan(scan::kDelete)},
      {"kf1", Scan(scan::kF1)},     {"kf10", Scan(scan::kF10)},     {"kLFT5", Scan(scan::kCtrlLeft)},
      {"kRIT5", Scan(scan::kCtrlRight)}, {"kEND5", Scan(scan::kCtrlEnd)},
  };
  for (const auto& [cap, key] : kNeeded) {
    // A name that this terminal does not describe is passed over.
    for (const auto& [name, seq] : caps.keys) {
      if (name == cap) {
        EXPECT_EQ(Show(Decode({seq})), Show({key})) << cap;
      }
    }
  }
}

TEST_P(KeyDecoderTest, EveryByteAloneIsExactlyOneKeyAndNeverTheBreakKey) {
  for (int b = 0; b < 256; ++b) {
    // Esc and UTF-8 lead bytes come out only through the flush in Decode: 0xc3 waits for a
    // continuation, then becomes code 195.
    std::vector<Key> keys = Decode({std::string(1, static_cast<char>(b))});
    ASSERT_EQ(keys.size(), 1u) << b;
    EXPECT_NE(keys[0], platform::kBreakKey) << b;
    if (b == 0) {
      EXPECT_EQ(keys[0], Scan(3));
    } else if (b == 127) {
      // DEL gives the same key as byte 8, Backspace.
      EXPECT_EQ(keys[0], Code(8));
    } else {
      EXPECT_EQ(keys[0], Code(b)) << b;
    }
  }
}

TEST_P(KeyDecoderTest, FloodOfRandomBytesLosesNothingAndNeverBreaks) {
  // The fixed seed makes the same flood and the same read sizes in every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::string flood;
  for (int i = 0; i < 200000; ++i) {
    int pick = static_cast<int>(random() % 10);
    // About one byte in ten is forced to Esc and one to '[', so that sequences start often; the
    // rest are random over the whole byte range.
    flood += pick == 0 ? '\x1b' : pick == 1 ? '[' : static_cast<char>(random());
  }
  std::vector<Key> keys;
  for (size_t at = 0; at < flood.size();) {
    // Reads of 1 to 5000 bytes, the last cut to what is left, so sequences get split at arbitrary
    // places.
    size_t n = std::min<size_t>(1 + random() % 5000, flood.size() - at);
    platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(flood.data() + at), n, keys);
    // An unfinished sequence must be given up at some length, not gathered without limit.
    EXPECT_LE(decoder.pending.size(), 40u);
    at += n;
  }
  // Releases a sequence torn by the end of the flood, which would otherwise swallow the start of
  // the "ok" below.
  platform::FlushPendingKeys(decoder, keys);
  // A sequence turns several bytes into one key, so the count falls below the flood's 200000
  // bytes; more than 50000 keys must still come out.
  EXPECT_GT(keys.size(), flood.size() / 4);
  for (Key k : keys) ASSERT_NE(k, platform::kBreakKey);
  // Plain text after the flood comes through untouched.
  EXPECT_EQ(Show(Decode({"ok"})), Show({Code('o'), Code('k')}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTest,
                         ::testing::Values("xterm-256color", "screen", "linux", "fallback"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "xterm-256color" becomes "xterm_256color".
                           std::string name = info.param;
                           for (char& ch : name) {
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF, which a plain char can hold.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
