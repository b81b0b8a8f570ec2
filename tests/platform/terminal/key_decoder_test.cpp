// key_decoder_test.cpp: terminal bytes in, PC keys out, for the terminal descriptions the
// tool meets most (xterm-256color, screen, linux) and the fallback: the legacy forms, the
// extended keyboard protocol's key events, and the terminal's reports, which are no keys.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "terminal_descriptions.h"

namespace {

using platform::Input;
using platform::InputKind;
using platform::Key;
namespace scan = platform::scan;

// Feeds terminal bytes to the key decoder and compares the keys and events that come out with
// tables of expected ones. A row's byte strings go in one read at a time, a flush then stands for
// the end of the Esc wait, and both sides are turned into text and compared, so order and number
// count as well as values. The fixture runs each test for four terminal descriptions. Its decoder
// keeps its state between reads and, unless a test sets it up again, between rows, so a row that
// left something pending would spoil the next. Later tests go beyond the tables with torn and
// overlong sequences, single bytes, a range of Unicode characters and random noise.
constexpr Key kUnknown = platform::kUnknownKey;
// A key known by its character code, with the scan half at 0: Code('a') is {97,0}.
constexpr Key Code(int code) { return Key{static_cast<uint8_t>(code), 0}; }
// A key that types no character, with the code half at 0: Alt+x is Scan(45), which is {0,45}.
constexpr Key Scan(int s) { return Key{0, static_cast<uint8_t>(s)}; }
constexpr InputKind kDown = InputKind::kKeyDown;
constexpr InputKind kBreak = InputKind::kBreak;
constexpr InputKind kPause = InputKind::kPause;
constexpr InputKind kProtocolAnswer = InputKind::kProtocolAnswer;
constexpr InputKind kDeviceAnswer = InputKind::kDeviceAnswer;

// What a case expects in one place of the output: a key, or an event.
struct Item {
  // Both constructors are implicit on purpose of use: a braced list can then mix keys and events,
  // as in {Code('a'), kBreak, Code('b')}.
  Item(Key key) : input(platform::KeyInput(key)) {}
  Item(InputKind kind) : input{kind, Key{}} {}
  Input input;
};
// The terminal's background colour answered.
Item Background(platform::Rgb colour) {
  Item item(InputKind::kBackgroundAnswer);
  // The colour is set after construction, since the constructor from a kind takes no colour.
  item.input.colour = colour;
  return item;
}

// Writes inputs as text, so that one string comparison checks kinds, values, order and count, and
// a failure shows both sequences readably. An 'a' followed by the break reads {97,0}<break>.
std::string Show(const std::vector<Input>& inputs) {
  // Indexed by the number of the InputKind, so the order here must follow the enum's, and a new
  // kind needs its name at the matching place; otherwise events would be misnamed or the index
  // would run past the end.
  static const char* const kNames[] = {"key", "down", "break", "pause", "protocol", "attributes",
                                       "background"};
  std::string s;
  for (const Input& in : inputs) {
    if (in.kind == InputKind::kKey) {
      s += "{" + std::to_string(in.key.code) + "," + std::to_string(in.key.scan) + "}";
    } else if (in.kind == InputKind::kBackgroundAnswer) {
      // Room enough: 12 characters before the digits, 6 digits, the closing bracket and the
      // terminator make 20 bytes, and a 32-bit value with 8 digits would make 22.
      char hex[32];
      std::snprintf(hex, sizeof hex, "<background %06x>", static_cast<unsigned>(in.colour));
      s += hex;
    } else {
      s += std::string("<") + kNames[static_cast<int>(in.kind)] + ">";
    }
  }
  return s;
}
// Strips the expected items down to their inputs and formats them with the function above, so
// expected and decoded sequences can't differ by formatting alone.
std::string Show(const std::vector<Item>& items) {
  std::vector<Input> inputs;
  for (const Item& i : items) inputs.push_back(i.input);
  return Show(inputs);
}

// Bytes arriving in reads (split where a read ends), then the Esc wait, and what they were.
struct Case {
  const char* what;
  // Each element is a separate DecodeKeys call, so a sequence spread over two elements tests what
  // the decoder holds between reads.
  std::vector<std::string> reads;
  // An empty list is a real expectation: the bytes must produce nothing, as a focus report does.
  std::vector<Item> keys;
};

// Rows run in order on one decoder. Some literals are split, as in "\x1b" "1", because a hex
// escape takes in every hex digit that follows it. Near twins are told apart by detail: ESC [ c is
// rxvt's Shift+Right, but with ? and parameters it is the device attributes' answer; ESC [ 12;40 R
// is a cursor report, while ESC [ 1;2 R stays Shift+F3. Valid UTF-8 becomes one code, C3 A9 giving
// 130, whereas malformed UTF-8 falls back to one key per byte, C0 AF giving 0xC0 and 0xAF.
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
    {"device attributes are an answer, no key", {"\x1b[?1;2c", "y"}, {kDeviceAnswer, Code('y')}},
    {"a paste bracket is swallowed", {"\x1b[200~ab\x1b[201~"}, {kUnknown, Code('a'), Code('b'), kUnknown}},
    {"a CSI cut by a control byte", {"\x1b[1\r"}, {kUnknown, Code(13)}},
    {"a torn CSI after the wait", {"\x1b[1;5"}, {kUnknown}},
    {"an overlong CSI does not wait for ever", {"\x1b[" + std::string(100, '1') + "~"},
     {kUnknown}},
    {"an overlong CSI split between reads", {"\x1b[" + std::string(70, '1'), std::string(30, '1') + "~x"},
     {kUnknown, Code('x')}},
    {"an overlong CSI cut in its intermediates", {"\x1b[" + std::string(70, '1'), " ", " 1"},
     {kUnknown, Code('1')}},
    {"split: CSI in two reads", {"\x1b[", "A"}, {Scan(scan::kUp)}},
    {"split: Esc, then the rest", {"\x1b", "[1;5D"}, {Scan(scan::kCtrlLeft)}},
    {"split: parameters in two reads", {"\x1b[1;", "5C"}, {Scan(scan::kCtrlRight)}},
    {"split: the Linux F1 in two reads", {"\x1b[[", "A"}, {Scan(59)}},
    {"keys around a sequence", {"ab\x1b[Ac"}, {Code('a'), Code('b'), Scan(scan::kUp), Code('c')}},
    {"UTF-8 e acute", {"\xc3\xa9"}, {Code(130)}},
    {"UTF-8 shade and box", {"\xe2\x96\x91\xe2\x95\x90"}, {Code(176), Code(205)}},
    {"UTF-8 pictures of control codes type nothing: smiley, heart, section sign, left arrow, note",
     {"\xe2\x98\xba\xe2\x99\xa5\xc2\xa7\xe2\x86\x90\xe2\x99\xaa"},
     {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown}},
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
    // The terminal's reports: the answers the tool asks for, and nothing for the others.
    {"the keyboard protocol's answer", {"\x1b[?0u\x1b[?31u"}, {kProtocolAnswer, kProtocolAnswer}},
    {"secondary attributes, a mode report, an SGR mouse report", {"\x1b[>1;10;0c\x1b[?2026;2$y\x1b[<0;10;5M"}, {}},
    {"focus, status and window reports", {"\x1b[I\x1b[O\x1b[0n\x1b[8;25;80t"}, {}},
    {"a cursor position report", {"\x1b[12;40Rx"}, {Code('x')}},
    {"row 1 stays Shift+F3 as xterm sends it", {"\x1b[1;2R"}, {Scan(86)}},
    {"a report split between reads", {"\x1b[?6", "2;22c"}, {kDeviceAnswer}},
    // The background colour's answer, and other OSC answers: never keys.
    {"the background colour, ended by ST", {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\"}, {Background(0xffffff)}},
    {"ended by BEL, 1 to 4 digits a channel", {"\x1b]11;rgb:0/80/fff\a\x1b]11;rgb:8080/1/c0\a"},
     {Background(0x0080ff), Background(0x8011c0)}},
    {"split between reads, ST too", {"\x1b]1", "1;rgb:2b2b/", "0/0\x1b", "\\x"}, {Background(0x2b0000), Code('x')}},
    {"then the device attributes", {"\x1b]11;rgb:0/0/0\x1b\\\x1b[?62;22c"}, {Background(0), kDeviceAnswer}},
    {"a colour in another form, another OSC answer", {"\x1b]11;#ffffff\x1b\\\x1b]10;rgb:0/0/0\ax"}, {Code('x')}},
    {"a channel of 5 digits, a fourth channel", {"\x1b]11;rgb:fffff/0/0\a\x1b]11;rgb:f/f/f/f\a"}, {}},
    {"Enter in an answer is the answer's", {"\x1b]11;rgb:ff\r252\r\ax"}, {Code('x')}},
    {"an escape sequence in an answer is the answer's", {"\x1b]11;rgb\x1b[A\x1b\\x"}, {Code('x')}},
    {"Alt+] after the wait", {"\x1b]"}, {Scan(27)}},
    {"Alt+] and 1", {"\x1b]1"}, {Scan(27), Code('1')}},
    {"Alt+] and ;", {"\x1b];"}, {Scan(27), Code(';')}},
};

// The extended keyboard protocol's key events (flags 1, 4, 8 and 16 pushed): the same PC
// keys on every terminal.
const Case kProtocolCases[] = {
    {"a letter", {"\x1b[97u"}, {Code('a')}},
    {"a letter with its text", {"\x1b[97;;97u"}, {Code('a')}},
    {"Shift+a by its text", {"\x1b[97:65;2;65u"}, {Code('A')}},
    {"Shift+a without text: the shifted key", {"\x1b[97:65;2u"}, {Code('A')}},
    {"Shift+a with neither", {"\x1b[97;2u"}, {Code('A')}},
    {"Caps Lock a", {"\x1b[97;65u"}, {Code('A')}},
    {"Caps Lock and Shift a", {"\x1b[97:65;66u"}, {Code('a')}},
    {"Shift+1 by its text", {"\x1b[49:33;2;33u"}, {Code('!')}},
    {"a key of another layout: e acute", {"\x1b[233;;233u"}, {Code(130)}},
    {"the text wins over the key (a dead key before e)", {"\x1b[101;;233u"}, {Code(130)}},
    {"text outside the code page", {"\x1b[8364;;8364u"}, {kUnknown}},
    {"text that is a picture of a control code: the heart, the section sign",
     {"\x1b[9829;;9829u\x1b[167:167;2;167u"}, {kUnknown, kUnknown}},
    {"text of two characters", {"\x1b[97;;97:98u"}, {Code('a'), Code('b')}},
    {"Enter, Tab, Backspace, Esc", {"\x1b[13u\x1b[9u\x1b[127u\x1b[27u"}, {Code(13), Code(9), Code(8), Code(27)}},
    {"Ctrl+Enter is code 10", {"\x1b[13;5u"}, {platform::kCtrlEnter}},
    {"Ctrl+Backspace is code 127", {"\x1b[127;5u"}, {platform::kCtrlBackspace}},
    {"Shift+Enter, Shift+Backspace", {"\x1b[13;2u\x1b[127;2u"}, {Code(13), Code(8)}},
    {"Shift+Tab, Ctrl+Tab, Alt+Tab", {"\x1b[9;2u\x1b[9;5u\x1b[9;3u"}, {Scan(scan::kShiftTab), Scan(148), Scan(165)}},
    {"Alt+Enter, Alt+Backspace, Alt+Esc", {"\x1b[13;3u\x1b[127;3u\x1b[27;3u"}, {Scan(28), Scan(14), Scan(1)}},
    {"Ctrl+letters are control codes", {"\x1b[99;5u\x1b[97;5u\x1b[122;5u\x1b[99;6u"},
     {Code(3), Code(1), Code(26), Code(3)}},
    {"Ctrl+[ \\ ] 6 - 2", {"\x1b[91;5u\x1b[92;5u\x1b[93;5u\x1b[54;5u\x1b[45;5u\x1b[50;5u"},
     {Code(27), Code(28), Code(29), Code(30), Code(31), Scan(3)}},
    {"Ctrl with a key the PC gives no code", {"\x1b[49;5u\x1b[59;5u"}, {kDown, kDown}},
    {"Ctrl+C where the C key types a Cyrillic letter", {"\x1b[1089::99;5u"}, {Code(3)}},
    {"Alt+x, Alt+1, Alt+space", {"\x1b[120;3u\x1b[49;3u\x1b[32;3u"}, {Scan(45), Scan(120), Code(' ')}},
    {"Alt with a Cyrillic key by its place", {"\x1b[1092::97;3u"}, {Scan(30)}},
    {"Ctrl+Alt+letter: down, no key", {"\x1b[97;7u"}, {kDown}},
    {"Super is no PC modifier", {"\x1b[97;9u"}, {Code('a')}},
    {"a release is ignored, a repeat is a press", {"\x1b[97;1:3u\x1b[97;1:2u"}, {Code('a')}},
    {"modifiers and locks alone are key-downs", {"\x1b[57441;2u\x1b[57442;5u\x1b[57449;3u\x1b[57358;65u"},
     {kDown, kDown, kDown, kDown}},
    {"a modifier's release is nothing", {"\x1b[57441;1:3u"}, {}},
    {"Pause is the pause key, Ctrl+Pause the break", {"\x1b[57362u\x1b[57362;5u"}, {kPause, kBreak}},
    {"Ctrl+NumLock is the pause key, NumLock alone a key-down", {"\x1b[57360;5u\x1b[57360;129u"}, {kPause, kDown}},
    {"Ctrl+Scroll Lock is the break", {"\x1b[57359;5u"}, {kBreak}},
    {"the break in its place among keys", {"a\x1b[57362;5ub"}, {Code('a'), kBreak, Code('b')}},
    {"arrows with modifiers and event types", {"\x1b[A\x1b[1;5D\x1b[1;5:2C\x1b[1;1:3B"},
     {Scan(scan::kUp), Scan(scan::kCtrlLeft), Scan(scan::kCtrlRight)}},
    {"lock bits change no arrow", {"\x1b[1;129A\x1b[1;65D"}, {Scan(scan::kUp), Scan(scan::kLeft)}},
    {"the cursor block in ~ forms with Ctrl and Alt", {"\x1b[2;5~\x1b[3;3~\x1b[5;5~\x1b[3;1:3~"},
     {Scan(146), Scan(163), Scan(scan::kCtrlPageUp)}},
    {"F1-F5 and F12 as the protocol sends them", {"\x1b[P\x1b[Q\x1b[13~\x1b[S\x1b[15~\x1b[24~"},
     {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63), Scan(scan::kF12)}},
    {"Ctrl+F1, Shift+F3, Alt+F12", {"\x1b[1;5P\x1b[13;2~\x1b[24;3~"}, {Scan(94), Scan(86), Scan(140)}},
    {"the keypad: a digit by its text, the key without Num Lock, Enter, plus",
     {"\x1b[57400;129;49u\x1b[57400u\x1b[57414u\x1b[57414;5u\x1b[57413u"},
     {Code('1'), Scan(scan::kEnd), Code(13), platform::kCtrlEnter, Code('+')}},
    {"the keypad's cursor keys and its middle key", {"\x1b[57417u\x1b[57427u\x1b[57427~\x1b[1;5E"},
     {Scan(scan::kLeft), Scan(76), Scan(76), Scan(143)}},
    {"keys the PC lacks: F13, media, Menu, Print Screen", {"\x1b[57376u\x1b[57428u\x1b[57363u\x1b[57361u"},
     {kDown, kDown, kDown, kDown}},
    {"split between reads", {"\x1b[13;", "5u"}, {platform::kCtrlEnter}},
    {"an empty key code", {"\x1b[u\x1b[;5u"}, {kUnknown, kUnknown}},
    {"too many fields", {"\x1b[97;1;97;1u"}, {kUnknown}},
};

// Steps among the reads of an answer case: the Esc wait, and the longer silence after which
// an answer begun counts as cut short.
const std::string kEscWait = "<Esc wait>";
// The test compares a whole element with this marker, so it must stand alone in the list of reads;
// its own characters are never sent to the decoder.
const std::string kSilence = "<silence>";

// The terminal's answers, in every form, before and while the tool's questions are open:
// nothing of an answer is ever a key, whatever it holds, and the keys around it all are.
struct AnswerCase {
  const char* what;
  // Decides how the 8-bit C1 codes are taken: with answers due, 0x9B opens a report and 0x9D a
  // string; otherwise they are typed characters with those codes.
  bool due;  // the tool has asked, and the device attributes have not come yet
  // Bytes for the decoder, or one of the two markers, carried out in the order listed.
  std::vector<std::string> reads;
  std::vector<Item> keys;
};
// Longer than the 64 bytes of answer text the test allows the decoder to hold, so the end of such
// an answer has to be found without keeping all of it.
const std::string kLong(100, 'f');
// Many rows hide 252 and Enter inside an answer, so that a decoder losing its place would show
// them as typed keys. In the first nested row the first BEL ends only the inner string; 252 and
// Enter still belong to the outer one, the second BEL ends that, and x is the one key left. In the
// torn rows the Esc wait alone leaves the answer open, so a later 0 and BEL complete the colour
// black, but after the silence the same kind of rest is read as keys.
const AnswerCase kAnswerCases[] = {
    // 7-bit forms, answers due or not.
    {"an OSC answer longer than the decoder holds, Enter and 252 in it", false,
     {"\x1b]11;rgb:" + kLong + "\r252\r\x1b\\x"}, {Code('x')}},
    {"the same in reads of every size", false,
     {"\x1b]11;", kLong, "25", "2\r", "\x1b", "\\", "y"}, {Code('y')}},
    {"torn by the Esc wait, its rest is still its own", false,
     {"\x1b]11;rgb:0/0/", kEscWait, "0\a" "a"}, {Background(0), Code('a')}},
    {"cut short: after the silence the keys are keys", false,
     {"\x1b]11;rgb:0/0\r25", kEscWait, kSilence, "25\r"}, {Code('2'), Code('5'), Code(13)}},
    {"nested: the inner terminator ends only the inner string", false,
     {"\x1b]11;\x1b]11;rgb:0/0/0\a" "252\r\ax"}, {Code('x')}},
    {"nested by ST, in a DCS", false, {"\x1bP1$r\x1b]0;t\x1b\\252\r\x1b\\x"}, {Code('x')}},
    {"DCS answers", false, {"\x1bP1$r0m\x1b\\\x1bP>|term 1.0\r252\r\x1b\\x"}, {Code('x')}},
    {"Alt+P, alone or with a key: no DCS without its parameters", false, {"\x1bP", kEscWait, "\x1bPa"},
     {platform::AltKey('P'), platform::AltKey('P'), Code('a')}},
    {"Alt+X, Alt+^, Alt+_ with keys after them", false, {"\x1bXa\x1b^b\x1b_c"},
     {platform::AltKey('X'), Code('a'), platform::AltKey('^'), Code('b'), platform::AltKey('_'), Code('c')}},
    {"a report holding Enter", false, {"\x1b[?62;2\r52\rcx"}, {kDeviceAnswer, Code('x')}},
    {"an overlong report still answers", false, {"\x1b[?" + std::string(200, '1') + "\r252\rux"},
     {kProtocolAnswer, Code('x')}},
    {"a report broken off by an Esc, the next one whole", false, {"\x1b[?62\x1b[?1cx"}, {kDeviceAnswer, Code('x')}},
    {"a report torn by the Esc wait", false, {"\x1b[?6", kEscWait, "2c"}, {kDeviceAnswer}},
    {"C1 codes typed when no answer is due: CSI, OSC, ST", false, {"\x9b" "25\r\x9d" "1;\x9c"},
     {Code(0x9b), Code('2'), Code('5'), Code(13), Code(0x9d), Code('1'), Code(';'), Code(0x9c)}},
    // While the tool's questions are open.
    {"SOS, PM and APC strings", true, {"\x1bX252\r\x1b\\\x1b^252\r\x1b\\\x1b_Gi=1;252\r\ax"}, {Code('x')}},
    {"an OSC answer of no form of its own", true, {"\x1b]x252\r\ay"}, {Code('y')}},
    {"Alt+P alone is still Alt+P", true, {"\x1bP", kEscWait}, {platform::AltKey('P')}},
    {"8-bit OSC, ended by the C1 ST and by BEL", true,
     {"\x9d" "11;rgb:ffff/ffff/ffff\x9c\x9d" "11;rgb:0/0/0\a" "x"}, {Background(0xffffff), Background(0), Code('x')}},
    {"8-bit DCS, SOS, PM and APC holding Enter", true,
     {"\x90" "1$r\r252\r\x9c\x98" "252\r\x9c\x9e" "252\r\x9c\x9f" "G252\r\x1b\\x"}, {Code('x')}},
    {"8-bit strings nested", true, {"\x9d" "11;\x90" "1$r\x9c" "252\r\x9c" "x"}, {Code('x')}},
    {"8-bit reports, any of them; the device attributes end the answers due", true,
     {"\x9b?0u\x9b" "25\r~\x9b?62;22c\x9b"}, {kProtocolAnswer, kDeviceAnswer, Code(0x9b)}},
    {"an 8-bit report cut short", true, {"\x9b?6", kEscWait, kSilence, "a"}, {Code('a')}},
    {"a UTF-8 letter whose last byte is a C1 code stays that letter", true, {"\xc3\x9c"}, {Code(154)}},
    {"a Latin-1 letter before an 8-bit answer", true, {"\xe9\x9d" "11;rgb:0/0/0\x9c"}, {Code(0xe9), Background(0)}},
};

// The parameter is a terminal name, or "fallback" for the built-in description. gtest makes a new
// fixture object for each test and name, so decoder state passes between rows of one test but not
// between tests.
class KeyDecoderTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Kept as a member so that successive Decode calls continue from the same state; the tests of
  // torn answers depend on that.
  platform::KeyDecoder decoder;
  // Stays available after the setup, because the answer test sets the decoder up again from it and
  // the terminfo test walks its key strings.
  platform::TerminalCaps caps;

  // Fills the description first and only then builds the decoder from it. The fallback asks
  // nothing of terminfo, so it is still tested on a machine where the three named descriptions
  // can't be read.
  void SetUp() override {
    std::string term = GetParam();
    if (term == "fallback") {
      caps = platform::FallbackTerminalCaps();
    } else if (const char* why = harness::WhyNoTerminfo()) {
      // The skip returns from SetUp, and gtest then leaves out the test body, so no test runs with
      // a decoder that was not set up.
      GTEST_SKIP() << why;
    } else {
      ASSERT_TRUE(harness::LoadDescription(term.c_str(), caps));
    }
    platform::InitKeyDecoder(decoder, caps);
  }
  // Decodes the reads in order and then ends the Esc wait, gathering the output of both stages.
  // The decoder is not reset before or after, so an answer left open here can be finished by the
  // next call.
  std::vector<Input> Decode(const std::vector<std::string>& reads) {
    std::vector<Input> keys;
    for (const std::string& bytes : reads) {
      platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    }
    // Without this flush a lone Esc would stay pending as the possible start of a sequence; here
    // it becomes key 27.
    platform::FlushPendingKeys(decoder, keys);
    return keys;
  }
};

TEST_P(KeyDecoderTest, CommonFormsDecodeToPcKeys) {
  for (const Case& c : kCommonCases) {
    EXPECT_EQ(Show(Decode(c.reads)), Show(c.keys)) << c.what;
    // The decoder goes on to the next row as it is, so bytes left over here would join that row's
    // first read and make the wrong row fail.
    EXPECT_FALSE(platform::KeyPending(decoder)) << c.what;
  }
}

TEST_P(KeyDecoderTest, ProtocolKeyEventsDecodeToPcKeys) {
  for (const Case& c : kProtocolCases) {
    // No call tells the decoder that the protocol is switched on: it has to know these events by
    // their form, with the same setup that the legacy forms use.
    EXPECT_EQ(Show(Decode(c.reads)), Show(c.keys)) << c.what;
    EXPECT_FALSE(platform::KeyPending(decoder)) << c.what;
  }
}

TEST_P(KeyDecoderTest, AnswersAreNeverKeysAndTheKeysAroundThemAre) {
  for (const AnswerCase& c : kAnswerCases) {
    // A fresh start for each row: answers still due from an earlier row would change the meaning
    // of C1 bytes, and a string left open would swallow the next row's keys.
    platform::InitKeyDecoder(decoder, caps);
    // Must come after the setup above and before the first read, since it changes how that read's
    // 8-bit codes are understood.
    if (c.due) platform::ExpectAnswers(decoder);
    std::vector<Input> keys;
    for (const std::string& bytes : c.reads) {
      if (bytes == kEscWait) {
        platform::FlushPendingKeys(decoder, keys);
      } else if (bytes == kSilence) {
        // Stands for the longer silence: it gives up an answer that was begun but not ended. It
        // takes no key list, so dropping an answer can add no keys.
        platform::DropCutShortAnswer(decoder);
      } else {
        platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
      }
      // Checked after each step and not just at the end, because a finished answer may leave no
      // trace of how much was held on the way.
      EXPECT_LE(decoder.answer.text.size(), 64u) << c.what;
    }
    platform::FlushPendingKeys(decoder, keys);
    EXPECT_EQ(Show(keys), Show(c.keys)) << c.what;
    EXPECT_FALSE(platform::KeyPending(decoder)) << c.what;
    // Asked apart from KeyPending, since an open answer outlasts the Esc wait while no key is
    // pending any more.
    EXPECT_FALSE(platform::AnswerPending(decoder)) << c.what;
  }
}

TEST_P(KeyDecoderTest, IncompleteSequencesWaitForTheRest) {
  // One beginning for each family: Esc alone, CSI bare and with parameters, SS3, the Linux
  // console's form, a cut UTF-8 character, a protocol event and a DCS. Each must give nothing
  // until more comes.
  for (std::string start : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x96", "\x1b[97:65;2", "\x1bP1$"}) {
    std::vector<Input> keys;
    platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(start.data()), start.size(), keys);
    EXPECT_TRUE(keys.empty()) << Show(keys);
    EXPECT_TRUE(platform::KeyPending(decoder));
    // Only the pending state is checked after this, because the beginnings end differently: the
    // lone Esc is key 27, ESC [ is Alt+[, and a CSI cut within its parameters is the unknown key.
    platform::FlushPendingKeys(decoder, keys);
    EXPECT_FALSE(platform::KeyPending(decoder));
  }
}

// An answer begun is waited for past the Esc wait (no key starts so), and its end that
// comes later still makes no key.
TEST_P(KeyDecoderTest, AnswerTornByTheEscWaitIsStillNoKey) {
  // Decode already flushes at its end, so the Esc wait has passed once when the checks below run,
  // and the answer must have outlived it.
  std::vector<Input> got = Decode({"\x1b]11;rgb:ffff/"});
  EXPECT_TRUE(got.empty()) << Show(got);
  EXPECT_TRUE(platform::AnswerPending(decoder));
  EXPECT_EQ(Show(Decode({"ffff/ffff\x1b\\ab"})), Show({Background(0xffffff), Code('a'), Code('b')}));
}

// An answer whose last byte so far is the Esc of its ST ends at the Esc wait, Esc and all:
// the next key is itself, not Alt+ that key.
TEST_P(KeyDecoderTest, AnswerCutAtTheEscOfItsEndStopsAtTheEscWait) {
  // Here the flush inside Decode falls between the Esc and the backslash that would complete the
  // ST.
  EXPECT_TRUE(Decode({"\x1b]3;2~\x1b"}).empty());
  EXPECT_FALSE(platform::KeyPending(decoder));
  // If the Esc were still held, it would pair with this Enter and give Alt+Enter, scan 28, instead
  // of code 13.
  EXPECT_EQ(Show(Decode({"\r"})), Show({Code(13)}));
}

// An answer that runs on is dropped at the longest sequence, whatever byte stands there, so
// that no more is ever held back, a byte at a time or not.
TEST_P(KeyDecoderTest, AnAnswerRunningOnIsNeverHeldBeyondTheLongestSequence) {
  // The opening is 6 bytes and the filler 58, so exactly 64 have arrived when the Esc comes as the
  // 65th: the byte that could begin a terminator lands right at the limit.
  const std::string answer = "\x1b]291;" + std::string(58, 'j') + "\x1b" + "ab";
  std::vector<Input> keys;
  size_t most = 0;
  for (char c : answer) {
    platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(&c), 1, keys);
    // Measured after each single byte, over both places where the decoder stores input, so that
    // even a brief excess is recorded.
    most = std::max({most, decoder.pending.size(), decoder.answer.text.size()});
  }
  EXPECT_LE(most, 64u);
}

TEST_P(KeyDecoderTest, TheEscWaitEndsAnOverlongSequence) {
  // 72 bytes with no final byte, which is past the longest sequence held but still unfinished.
  std::string overlong = "\x1b[" + std::string(70, '1');
  std::vector<Input> keys;
  platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(overlong.data()), overlong.size(), keys);
  EXPECT_TRUE(platform::KeyPending(decoder)) << "the rest may still come";
  // Gives up the sequence. The letter sent next would be a valid final byte of a CSI, so if the
  // sequence were still open it would vanish into it instead of being typed.
  platform::FlushPendingKeys(decoder, keys);
  EXPECT_FALSE(platform::KeyPending(decoder));
  // What is typed after the wait is a key, not the end of that sequence.
  platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>("a"), 1, keys);
  // The whole overlong sequence counts as one unknown key, not one key per byte, and the letter
  // follows as itself.
  EXPECT_EQ(Show(keys), Show(std::vector<Item>{kUnknown, Code('a')}));
}

TEST_P(KeyDecoderTest, EveryTerminfoKeyStringIsOneKnownKey) {
  for (const auto& [cap, seq] : caps.keys) {
    // Strings of one byte, such as DEL for Backspace, or without a leading Esc are passed over:
    // they can stand for keys with a character code, which the checks below would refuse.
    if (seq.size() < 2 || seq[0] != '\x1b') continue;
    std::vector<Input> keys = Decode({seq});
    // Has to be an ASSERT, because the lines after it read the first element.
    ASSERT_EQ(keys.size(), 1u) << cap << " " << Show(keys);
    ASSERT_EQ(keys[0].kind, InputKind::kKey) << cap;
    // The keypad's Enter is the exception: it types code 13, while the other keys here must have
    // code 0 and a scan.
    if (cap == "kent") {
      EXPECT_EQ(keys[0].key, Code(13));
    } else {
      EXPECT_EQ(keys[0].key.code, 0) << cap;
      EXPECT_NE(keys[0].key.scan, 0) << cap;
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
    for (const auto& [name, seq] : caps.keys) {
      // A capability that this description doesn't have is passed over without a failure, so the
      // list can name keys that only some terminals define.
      if (name == cap) {
        EXPECT_EQ(Show(Decode({seq})), Show(std::vector<Item>{key})) << cap;
      }
    }
  }
}

TEST_P(KeyDecoderTest, EveryByteAloneIsExactlyOneKeyAndNeverTheBreakKey) {
  for (int b = 0; b < 256; ++b) {
    // Built by count and character, so the zero byte is kept; a string made from a C literal would
    // end before it.
    std::vector<Input> keys = Decode({std::string(1, static_cast<char>(b))});
    // Holds even for bytes that begin something longer, such as Esc or the lead byte of a UTF-8
    // character, because Decode flushes and the lone byte then stands for itself.
    ASSERT_EQ(keys.size(), 1u) << b;
    ASSERT_EQ(keys[0].kind, InputKind::kKey) << b;
    EXPECT_NE(keys[0].key, platform::kBreakKey) << b;
    // Two bytes don't keep their own value: NUL is Ctrl+@, scan 3, and DEL is Backspace, code 8.
    // For the others the key's code equals the byte, so 0xE9 gives 233.
    if (b == 0) {
      EXPECT_EQ(keys[0].key, Scan(3));
    } else if (b == 127) {
      EXPECT_EQ(keys[0].key, Code(8));
    } else {
      EXPECT_EQ(keys[0].key, Code(b)) << b;
    }
  }
}

// The UTF-8 form of a code point below U+10000.
std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The top bits go in the lead byte and the low six in the second: U+00E9 gives 0xC0|3 and
    // 0x80|0x29, that is C3 A9.
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes of 4, 6 and 6 bits: U+2591 becomes E2 96 91. Surrogates are not refused here, so
    // the caller has to leave them out.
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// A character that arrives as a character (UTF-8, or the protocol's text) types its code or
// nothing: never a control code, which would act as an editing key or the break.
TEST_P(KeyDecoderTest, NoCharacterTypedIsAControlKey) {
  for (char32_t cp = 0x20; cp < 0x10000; ++cp) {
    // DEL is left out because it is the Backspace key itself, and surrogates because they are no
    // characters: their UTF-8 form decodes as three separate bytes, which would fail the check for
    // one key.
    if (cp == 0x7f || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    // The second form is a press of the 'a' key with the character as its text, and the text wins:
    // with 233 it must give code 130 and not 97.
    for (const std::string& form : {Utf8(cp), "\x1b[97;;" + std::to_string(cp) + "u"}) {
      std::vector<Input> keys = Decode({form});
      // A plain number for the messages, since C++20 streams have no output for char32_t.
      const uint32_t at = cp;
      ASSERT_EQ(keys.size(), 1u) << at;
      ASSERT_EQ(keys[0].kind, InputKind::kKey) << at;
      // The heart U+2665 shows why: it is the picture of code 3, and typing that code would act as
      // Ctrl+C, so the unknown key is expected instead.
      ASSERT_TRUE(keys[0].key == kUnknown || keys[0].key.code >= 32) << "U+" << std::hex << at << " gives "
                                                                      << Show(keys);
    }
  }
}

TEST_P(KeyDecoderTest, FloodOfRandomBytesLosesNothingAndNeverBreaks) {
  // The seed is fixed and the generator's sequence is set by the standard, so a failure comes back
  // with the same bytes.
  std::mt19937 random(7);
  std::string flood;
  for (int i = 0; i < 200000; ++i) {
    int pick = static_cast<int>(random() % 10);
    // About one byte in ten is forced to Esc and one in ten to [, so that sequences begin far more
    // often than evenly spread bytes would allow.
    flood += pick == 0 ? '\x1b' : pick == 1 ? '[' : static_cast<char>(random());
  }
  std::vector<Input> keys;
  for (size_t at = 0; at < flood.size();) {
    // Reads of 1 to 5000 bytes, cut to what is left, so that sequences are torn at arbitrary
    // places.
    size_t n = std::min<size_t>(1 + random() % 5000, flood.size() - at);
    platform::DecodeKeys(decoder, reinterpret_cast<const uint8_t*>(flood.data() + at), n, keys);
    // Between reads the decoder may hold no more than this, however long the noise keeps a
    // sequence open.
    EXPECT_LE(decoder.pending.size(), 72u);
    at += n;
  }
  // Ends whatever the last read left unfinished before the keys are counted. The decoder is not
  // set up again afterwards, so the plain text at the end also shows that noise leaves no sequence
  // or answer open to swallow it.
  platform::FlushPendingKeys(decoder, keys);
  // A sequence turns many bytes into one key or none, so the exact count is not fixed; the floor
  // is 50000 inputs from 200000 bytes, which an answer swallowing the stream would miss.
  EXPECT_GT(keys.size(), flood.size() / 4);
  for (const Input& k : keys) {
    // The break can show itself in two ways, as an event of its own kind or as a key value, so
    // both are ruled out.
    ASSERT_NE(k.kind, InputKind::kBreak);
    if (k.kind == InputKind::kKey) {
      ASSERT_NE(k.key, platform::kBreakKey);
    }
  }
  // Plain text after the flood comes through untouched.
  EXPECT_EQ(Show(Decode({"ok"})), Show(std::vector<Item>{Code('o'), Code('k')}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTest,
                         ::testing::Values("xterm-256color", "screen", "linux", "fallback"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // xterm-256color becomes xterm_256color.
                           std::string name = info.param;
                           for (char& ch : name) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
