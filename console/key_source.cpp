// key_source.cpp: line entry's keys from the type-ahead, or from redirected standard input
// read ahead in blocks, with a break on the keyboard looked for whenever the input waits.
#include "console/key_source.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console_facts.h"
#include "console/console_state.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

InputReadAhead& input = console.read_ahead;  // this file's part of the console's state

// Notes which line ends the bytes just read hold.
void NoteLineEnds() {
  const auto* first = input.bytes.data();
  const auto* last = first + input.filled;
  input.line_feed_read = input.line_feed_read || std::find(first, last, '\n') != last;
  input.carriage_return_read = input.carriage_return_read || std::find(first, last, '\r') != last;
}

// Whether the keys come from standard input: it is not the console.
bool FromStdin() { return !InputIsConsole(); }

// Whether bytes read ahead from standard input are still to be taken.
bool StdinByteWaiting() { return input.next < input.filled; }

// A break typed on the terminal, or a SIGINT, while the line comes from standard input.
bool BreakWaitingOnKeyboard() {
  PumpKeyboard(0);
  for (size_t i = 0; i < KeysWaiting(); ++i) {
    Key key = PeekKey(i);
    if (key == platform::kBreakKey || key == Key{3, 0}) return true;
  }
  return false;
}

// Byte 0 from a file stands for no key at all, not for the empty key code of Ctrl+Break.
Key KeyOfByte(uint8_t byte) { return byte == 0 ? platform::kUnknownKey : Key{byte, 0}; }

// The next key from redirected standard input; nothing at its end. A break is looked for
// whenever the bytes read ahead are used up and again at every interruption of the wait,
// so that it ends the entry even while a writer keeps the input open and silent.
std::optional<Key> NextStdinKey() {
  while (!StdinByteWaiting()) {
    if (BreakWaitingOnKeyboard()) return platform::kBreakKey;
    std::ptrdiff_t got = WaitForRedirectedInput(input.bytes.data(), input.bytes.size());
    if (got == platform::kInputInterrupted) continue;
    input.next = 0;
    input.filled = got > 0 ? static_cast<size_t>(got) : 0;
    NoteLineEnds();
    if (got <= 0) return std::nullopt;
  }
  return KeyOfByte(input.bytes[input.next++]);
}

// The next key from the type-ahead. The pause key: nothing happens until one more key,
// which is dropped; Ins does not end the pause, and a break is not dropped.
Key NextTypedKey(bool insert_mode) {
  platform::ScreenImage& image = Screen().image;
  for (;;) {
    if (KeysWaiting() == 0 && TakePauseKey()) {
      Key ended;
      do {
        ended = ReadKey();
      } while (ended == Key{0, scan::kInsert});
      if (ended == platform::kBreakKey) return ended;
      continue;
    }
    Key key;
    if (TakeKey(key)) {
      image.cursor_visible = false;
      return key;
    }
    image.cursor_visible = true;
    image.cursor_half_block = insert_mode;
    if (!AwaitKeyboard()) return platform::kBreakKey;
  }
}

}  // namespace

std::optional<Key> NextEntryKey(bool insert_mode) {
  if (FromStdin()) return NextStdinKey();
  return NextTypedKey(insert_mode);
}

std::optional<Key> WaitingEntryKey() {
  if (FromStdin()) {
    if (!StdinByteWaiting()) return std::nullopt;
    return KeyOfByte(input.bytes[input.next]);
  }
  if (KeysWaiting() == 0) return std::nullopt;
  return PeekKey(0);
}

void TakeWaitingEntryKey() {
  if (FromStdin()) {
    if (StdinByteWaiting()) ++input.next;
    return;
  }
  Key taken;
  TakeKey(taken);
}

bool InputHadOnlyLineFeeds() { return input.line_feed_read && !input.carriage_return_read; }
