// key_events_test.cpp: console key events in, PC keys out: the events as wine sends
// them for the keys a tmux pane can type, and as the Windows console sends them for the keys
// wine cannot (the grey block's flag, Ctrl+Break, the pause key, AltGr, Alt with the keypad).
#include "platform/terminal/key_events.h"

#include <gtest/gtest.h>

#include <string>

#include "mapped_key_cases.h"

namespace {

using namespace mapped_key_cases;  // the expected keys and events, by name
using platform::ConsoleKeyEvent;
using platform::Key;
using platform::KeyEventKind;
using platform::MappedKeyEvent;
namespace scan = platform::scan;
namespace ck = platform::control_key;

constexpr uint32_t kShift = ck::kShift;
constexpr uint32_t kCtrl = ck::kLeftCtrl;
constexpr uint32_t kAlt = ck::kLeftAlt;
constexpr uint32_t kGrey = ck::kEnhanced;

struct Case {
  const char* name;
  ConsoleKeyEvent event;  // key down, virtual key, scan code, character, control state
  MappedKeyEvent want;
};

// name                    down   vk   scan  char    control         PC key
const Case kCases[] = {
    // Characters, as wine sends them from a tmux pane.
    {"a", {true, 65, 30, 'a', 0}, Code('a')},
    {"shift A", {true, 65, 30, 'A', kShift}, Code('A')},
    {"digit", {true, 49, 2, '1', 0}, Code('1')},
    {"keypad digit", {true, 0x61, 79, '1', ck::kNumLock}, Code('1')},
    {"e acute to its code page 437 code", {true, 0, 0, u'\u00e9', 0}, Code(130)},
    {"box drawing to its code", {true, 0, 0, u'\u2502', 0}, Code(179)},
    {"a character no PC has", {true, 0, 0, u'\u20ac', 0}, kUnknown},
    {"first half of a pair", {true, 0, 0, char16_t(0xD83D), 0}, kUnknown},
    {"second half of a pair", {true, 0, 0, char16_t(0xDE00), 0}, kNothing},
    {"a key going up", {false, 65, 30, 'a', 0}, kNothing},
    // Control characters come as their codes; Ctrl+C is only a key where the console
    // does not take it as a signal.
    {"ctrl a", {true, 65, 30, 1, kCtrl}, Code(1)},
    {"ctrl c", {true, 67, 46, 3, kCtrl}, Code(3)},
    {"right ctrl z", {true, 90, 44, 26, ck::kRightCtrl}, Code(26)},
    {"ctrl ]", {true, 0xDD, 27, 29, kCtrl}, Code(29)},
    {"ctrl 2 (wine: shift ctrl 2)", {true, 50, 3, 0, kShift | kCtrl}, Scan(scan::kCtrlAt)},
    {"ctrl space where it gives a blank", {true, 32, 57, ' ', kCtrl}, Code(' ')},
    {"ctrl 1 gives the PC nothing", {true, 49, 2, 0, kCtrl}, kUnknown},
    // The main block's editing keys by modifier.
    {"enter", {true, 13, 28, 13, 0}, Code(13)},
    {"ctrl enter", {true, 13, 28, 10, kCtrl}, Code(10)},
    {"alt enter", {true, 13, 28, 13, kAlt}, Scan(scan::kAltEnter)},
    {"alt keypad enter", {true, 13, 28, 13, kAlt | kGrey}, Scan(scan::kAltKeypadEnter)},
    {"backspace", {true, 8, 14, 8, 0}, Code(8)},
    {"ctrl backspace", {true, 8, 14, 127, kCtrl}, Code(127)},
    {"alt backspace", {true, 8, 14, 8, kAlt}, Scan(scan::kAltBackspace)},
    {"tab", {true, 9, 15, 9, 0}, Code(9)},
    {"shift tab (wine: char 9)", {true, 9, 15, 9, kShift}, Scan(scan::kShiftTab)},
    {"ctrl tab", {true, 9, 15, 0, kCtrl}, Scan(scan::kCtrlTab)},
    {"esc without a character (wine)", {true, 27, 1, 0, 0}, Code(27)},
    {"esc with one", {true, 27, 1, 27, 0}, Code(27)},
    {"alt esc", {true, 27, 1, 0, kAlt}, Scan(scan::kAltEsc)},
    // Keys without a character, from the keypad and from the grey block alike.
    {"left", {true, 37, 75, 0, 0}, Scan(scan::kLeft)},
    {"grey left", {true, 37, 75, 0, kGrey}, Scan(scan::kLeft)},
    {"up", {true, 38, 72, 0, 0}, Scan(scan::kUp)},
    {"home", {true, 36, 71, 0, 0}, Scan(scan::kHome)},
    {"end", {true, 35, 79, 0, 0}, Scan(scan::kEnd)},
    {"ins", {true, 45, 82, 0, 0}, Scan(scan::kInsert)},
    {"del", {true, 46, 83, 0, 0}, Scan(scan::kDelete)},
    {"grey del", {true, 46, 83, 0, kGrey}, Scan(scan::kDelete)},
    {"pgdn", {true, 34, 81, 0, 0}, Scan(scan::kPageDown)},
    {"keypad 5 without num lock", {true, 12, 76, 0, 0}, Scan(76)},
    {"shift left", {true, 37, 75, 0, kShift}, Scan(scan::kLeft)},
    {"ctrl left", {true, 37, 75, 0, kCtrl}, Scan(scan::kCtrlLeft)},
    {"ctrl right", {true, 39, 77, 0, kCtrl}, Scan(scan::kCtrlRight)},
    {"ctrl home", {true, 36, 71, 0, kCtrl}, Scan(scan::kCtrlHome)},
    {"ctrl end", {true, 35, 79, 0, kCtrl}, Scan(scan::kCtrlEnd)},
    {"ctrl pgdn", {true, 34, 81, 0, kCtrl}, Scan(scan::kCtrlPageDown)},
    {"alt up", {true, 38, 72, 0, kAlt}, Scan(152)},
    {"f1", {true, 112, 59, 0, 0}, Scan(scan::kF1)},
    {"f10", {true, 121, 68, 0, 0}, Scan(scan::kF10)},
    {"f11", {true, 122, 87, 0, 0}, Scan(scan::kF11)},
    {"f12", {true, 123, 88, 0, 0}, Scan(scan::kF12)},
    {"shift f1", {true, 112, 59, 0, kShift}, Scan(84)},
    {"ctrl f12", {true, 123, 88, 0, kCtrl}, Scan(138)},
    {"alt f4", {true, 115, 62, 0, kAlt}, Scan(107)},
    {"a key wine cannot name (home as ESC [ 1 ~)", {true, 0, 0, 0, 0}, kUnknown},
    {"f13, which no PC has", {true, 0x7C, 100, 0, 0}, kUnknown},
    // Alt with the main block: by the character, or by the key where the layout gives none.
    {"alt x", {true, 88, 45, 'x', kAlt}, Scan(45)},
    {"alt shift x", {true, 88, 45, 'X', kAlt | kShift}, Scan(45)},
    {"right alt q", {true, 81, 16, 'q', ck::kRightAlt}, Scan(16)},
    {"alt 1", {true, 49, 2, '1', kAlt}, Scan(120)},
    {"alt 0", {true, 48, 11, '0', kAlt}, Scan(129)},
    {"alt =", {true, 0xBB, 13, '=', kAlt}, Scan(131)},
    {"alt ctrl x, no character", {true, 88, 45, 0, kAlt | kCtrl}, Scan(45)},
    {"alt with a key the PC has no alt code for", {true, 0xDC, 43, 0, kAlt}, kUnknown},
    {"altgr @ (right alt with ctrl)", {true, 81, 16, '@', ck::kRightAlt | kCtrl}, Code('@')},
    {"altgr e with a code page 437 letter", {true, 69, 18, u'\u00e9', ck::kRightAlt | kCtrl}, Code(130)},
    // Alt and the keypad's digits: nothing until Alt goes up with the character made.
    {"alt keypad 6", {true, 0x66, 77, 0, kAlt | ck::kNumLock}, kDown},
    {"alt going up with the character", {false, 18, 56, 'A', ck::kNumLock}, Code('A')},
    {"alt going up alone", {false, 18, 56, 0, 0}, kNothing},
    // Keys that give the PC no key, the break and the pause.
    {"shift alone", {true, 16, 42, 0, kShift}, kDown},
    {"ctrl alone", {true, 17, 29, 0, kCtrl}, kDown},
    {"alt alone", {true, 18, 56, 0, kAlt}, kDown},
    {"caps lock", {true, 20, 58, 0, ck::kCapsLock}, kDown},
    {"num lock", {true, 144, 69, 0, ck::kNumLock}, kDown},
    {"scroll lock", {true, 145, 70, 0, 0}, kDown},
    {"windows key", {true, 91, 91, 0, kGrey}, kDown},
    {"pause", {true, 19, 69, 0, 0}, kPause},
    {"ctrl num lock (the console says pause)", {true, 19, 69, 0, kCtrl}, kPause},
    {"ctrl num lock as num lock", {true, 144, 69, 0, kCtrl}, kPause},
    {"ctrl break", {true, 3, 70, 0, kCtrl | kGrey}, kBreak},
};

TEST(WindowsKeyEvents, MapsEachEventToThePcKey) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Show(platform::MapKeyEvent(c.event)), Show(c.want)) << c.name;
  }
}

}  // namespace
