// browser_keys_test.cpp: the page's key events in, PC keys out, through the console's map:
// the fields a browser's KeyboardEvent carries for each key (its keyCode, location, key and
// modifiers, as Chromium reports them), and the keys the page makes up (a character typed
// into the text field or pasted, the on-page keys).
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "mapped_key_cases.h"

namespace {

using namespace mapped_key_cases;  // the expected keys and events, by name
using platform::Key;
using platform::KeyEventKind;
using platform::MappedKeyEvent;
using platform::web::BrowserKeyEvent;
namespace scan = platform::scan;
namespace bm = platform::web::browser_modifier;

constexpr uint8_t kShift = bm::kShift;
constexpr uint8_t kCtrl = bm::kCtrl;
constexpr uint8_t kAlt = bm::kAlt;
constexpr uint8_t kKeypad = platform::web::kKeypadLocation;

const MappedKeyEvent kAltX{KeyEventKind::kKey, platform::AltKey('x')};

struct Case {
  const char* name;
  BrowserKeyEvent event;  // key down, keyCode, location, key's character, modifiers
  MappedKeyEvent want;
};

// name                            down  keyCode location char  modifiers      PC key
const Case kCases[] = {
    // Characters: the browser names what they type.
    {"a", {true, 65, 0, 'a', 0}, Code('a')},
    {"shift A", {true, 65, 0, 'A', kShift}, Code('A')},
    {"caps lock A", {true, 65, 0, 'A', bm::kCapsLock}, Code('A')},
    {"keypad digit", {true, 0x61, kKeypad, '1', bm::kNumLock}, Code('1')},
    {"a key going up", {false, 65, 0, 'a', 0}, kNothing},
    // Ctrl: the browser still names the letter; the console gives its control character.
    {"ctrl a", {true, 65, 0, 'a', kCtrl}, Code(1)},
    {"ctrl c", {true, 67, 0, 'c', kCtrl}, Code(3)},
    {"ctrl t", {true, 84, 0, 't', kCtrl}, Code(20)},
    {"ctrl shift t", {true, 84, 0, 'T', kCtrl | kShift}, Code(20)},
    {"ctrl open bracket", {true, 0xDB, 0, '[', kCtrl}, Code(27)},
    {"ctrl backslash", {true, 0xDC, 0, '\\', kCtrl}, Code(28)},
    {"ctrl close bracket", {true, 0xDD, 0, ']', kCtrl}, Code(29)},
    {"ctrl caret", {true, '6', 0, '^', kCtrl | kShift}, Code(30)},
    {"ctrl underscore", {true, 0xBD, 0, '_', kCtrl | kShift}, Code(31)},
    {"ctrl 2", {true, '2', 0, '2', kCtrl}, Scan(scan::kCtrlAt)},
    {"ctrl 5 gives nothing", {true, '5', 0, '5', kCtrl}, kUnknown},
    // The keys of the main block the PC's tables give by modifier.
    {"enter", {true, 13, 0, 0, 0}, Code(13)},
    {"ctrl enter", {true, 13, 0, 0, kCtrl}, {KeyEventKind::kKey, platform::kCtrlEnter}},
    {"alt keypad enter", {true, 13, kKeypad, 0, kAlt}, Scan(scan::kAltKeypadEnter)},
    {"alt enter", {true, 13, 0, 0, kAlt}, Scan(scan::kAltEnter)},
    {"backspace", {true, 8, 0, 0, 0}, Code(8)},
    {"ctrl backspace", {true, 8, 0, 0, kCtrl}, {KeyEventKind::kKey, platform::kCtrlBackspace}},
    {"tab", {true, 9, 0, 0, 0}, Code(9)},
    {"shift tab", {true, 9, 0, 0, kShift}, Scan(scan::kShiftTab)},
    {"esc", {true, 27, 0, 0, 0}, Code(27)},
    // Keys without a character, by their virtual key.
    {"f1", {true, 0x70, 0, 0, 0}, Scan(scan::kF1)},
    {"left", {true, 37, 0, 0, 0}, Scan(scan::kLeft)},
    {"ctrl left", {true, 37, 0, 0, kCtrl}, Scan(scan::kCtrlLeft)},
    {"ctrl end", {true, 35, 0, 0, kCtrl}, Scan(scan::kCtrlEnd)},
    {"insert", {true, 45, 0, 0, 0}, Scan(scan::kInsert)},
    {"keypad end without num lock", {true, 35, kKeypad, 0, 0}, Scan(scan::kEnd)},
    // Alt with a key of the main block; Alt with keypad digits makes a character later.
    {"alt x", {true, 88, 0, 'x', kAlt}, kAltX},
    {"alt keypad digit", {true, 0x61, kKeypad, '1', kAlt | bm::kNumLock}, kDown},
    // AltGr types its character, whether the browser reports it with Ctrl and Alt or alone.
    {"altgr q with ctrl and alt", {true, 81, 0, '@', kCtrl | kAlt | bm::kAltGraph}, Code('@')},
    {"altgr q alone", {true, 81, 0, '@', bm::kAltGraph}, Code('@')},
    // The pause key and the break, from the keys and from the on-page strip.
    {"pause", {true, 0x13, 0, 0, 0}, kPause},
    {"ctrl pause is the break", {true, 0x13, 0, 0, kCtrl}, kBreak},
    {"cancel is the break", {true, 0x03, 0, 0, kCtrl}, kBreak},
    {"ctrl num lock is the pause", {true, 0x90, 0, 0, kCtrl}, kPause},
    {"shift alone", {true, 16, 1, 0, kShift}, kDown},
    {"right ctrl alone", {true, 17, 2, 0, kCtrl}, kDown},
    {"caps lock alone", {true, 20, 0, 0, bm::kCapsLock}, kDown},
    // Characters with no key behind them: typed into the text field, or pasted.
    {"e acute typed", {true, 0, 0, u'\u00e9', 0}, Code(130)},
    {"box drawing pasted", {true, 0, 0, u'\u2502', 0}, Code(179)},
    {"first half of a pair", {true, 0, 0, char16_t(0xD83D), 0}, kUnknown},
    {"second half of a pair", {true, 0, 0, char16_t(0xDE00), 0}, kNothing},
};

class BrowserKeys : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserKeys, GiveThePcKey) {
  const Case& c = GetParam();
  std::optional<platform::ConsoleKeyEvent> console = platform::web::ConsoleEventOf(c.event);
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(Show(platform::MapKeyEvent(*console)), Show(c.want));
}

INSTANTIATE_TEST_SUITE_P(Events, BrowserKeys, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// A dead key or an input method's key is part of a character still being composed, which
// comes whole with the text field's input: no key of its own.
TEST(BrowserKeys, KeysOfACompositionGiveNoEvent) {
  EXPECT_FALSE(platform::web::ConsoleEventOf({true, 222, 0, 0, bm::kComposing}).has_value());
  EXPECT_FALSE(platform::web::ConsoleEventOf({true, 229, 0, 0, 0}).has_value());
}

}  // namespace
