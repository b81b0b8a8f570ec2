// line_entry_fuzz.cpp: libFuzzer target: random keys through the line editor, entry after
// entry, on text screens of every size and from every start cell. After every key the text
// holds at most 255 characters, the cursor lies inside it or at its end, and the screen shows
// the text in the cells from where the entry began, the cursor on its cell, the prompt before
// it untouched, what a shorter text left blanked, and the bottom row left to the key-label
// line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/line_editor.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/keys.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

// The character the prompt cells are filled with, so that an entry writing over them shows.
constexpr uint8_t kPromptMark = '>';

// The checks here are the target's, not the code under test: they are built without
// coverage, so that their own comparisons neither count as paths for the fuzzer to find nor
// cost the time of their tracing (with it, they took two thirds of every run).
#define NOT_FUZZED __attribute__((no_sanitize("coverage")))

NOT_FUZZED void Require(bool holds) {
  if (!holds) std::abort();
}

// The editing keys, so that a single byte reaches them often.
// key
constexpr Key kEditingKeys[] = {
    {0, scan::kLeft},      {0, scan::kRight},     {0, scan::kHome},    {0, scan::kEnd},
    {0, scan::kDelete},    {0, scan::kInsert},    {0, scan::kCtrlLeft}, {0, scan::kCtrlRight},
    {0, scan::kCtrlEnd},   {8, 0},                {9, 0},               {27, 0},
    {13, 0},               {0, scan::kUp},        {0, scan::kF1},       {10, 0},
    {20, 0},               {0, 0},                {18, 0},              {28, 0},
};

// The fuzzer's bytes, taken one by one.
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

// What the target knows of the entry from outside: where it began (followed up by the
// screen's scroll count), how long its prompt was, and the longest text it has shown.
struct Watch {
  int row = 1;
  int column = 1;
  uint64_t scrolls = 0;
  int prompt_length = 0;
  size_t longest = 0;
};

// The screen cell of text position `index` (negative: the prompt before it); row below 1
// when it has scrolled off the top.
NOT_FUZZED void CellOfIndex(const Watch& w, long index, int& row, int& column) {
  const TextScreen& screen = Screen();
  long linear = w.column - 1 + index;
  long shift = linear < 0 ? (-linear + screen.width - 1) / screen.width : 0;  // rows above the start
  linear += shift * screen.width;
  row = w.row - static_cast<int>(screen.scroll_count - w.scrolls) - static_cast<int>(shift) +
        static_cast<int>(linear / screen.width);
  column = static_cast<int>(linear % screen.width) + 1;
}

// The character in the cell at `row`, `column`.
NOT_FUZZED uint8_t CellChar(const TextScreen& screen, int row, int column) {
  return screen.image.cells[static_cast<size_t>((row - 1) * screen.width + column - 1)].ch;
}

// Whether the screen cursor stands on the cell: on it, or (for the first cell of a row) in
// the wrap-pending place after the row above, where the next character goes to that cell.
NOT_FUZZED bool CursorOn(int row, int column) {
  const TextScreen& screen = Screen();
  if (screen.row == row && screen.column == column) return true;
  return column == 1 && screen.row == row - 1 && screen.column == screen.width + 1;
}

// The bottom row as it stands: only the key-label line's switch may change it.
NOT_FUZZED std::string BottomRow() {
  const TextScreen& screen = Screen();
  std::string row(static_cast<size_t>(screen.width), ' ');
  for (int column = 1; column <= screen.width; ++column) {
    row[static_cast<size_t>(column - 1)] = static_cast<char>(CellChar(screen, screen.height, column));
  }
  return row;
}

// Whether the bottom row still shows `saved`, compared in place.
NOT_FUZZED bool BottomRowIs(const std::string& saved) {
  const TextScreen& screen = Screen();
  for (int column = 1; column <= screen.width; ++column) {
    if (CellChar(screen, screen.height, column) != static_cast<uint8_t>(saved[static_cast<size_t>(column - 1)])) return false;
  }
  return true;
}

// The invariants after one key: every cell from the prompt's first to the longest text's
// last, walked cell by cell from the first one's place.
NOT_FUZZED void CheckEntry(const EntryState& entry, Watch& w) {
  Require(entry.text.size() <= kMaxEntry);
  Require(entry.cursor <= entry.text.size());
  if (!entry.echo) return;
  w.longest = std::max(w.longest, entry.text.size());
  const TextScreen& screen = Screen();
  const long size = static_cast<long>(entry.text.size());
  int row, column;
  CellOfIndex(w, -w.prompt_length, row, column);
  for (long i = -w.prompt_length; i < static_cast<long>(w.longest); ++i) {
    if (row >= 1 && row <= screen.height - 1) {
      uint8_t want = i < 0 ? kPromptMark : i < size ? static_cast<uint8_t>(entry.text[static_cast<size_t>(i)]) : ' ';
      Require(CellChar(screen, row, column) == want);
    }
    if (++column > screen.width) {
      column = 1;
      ++row;
    }
  }
  CellOfIndex(w, static_cast<long>(entry.cursor), row, column);
  if (row >= 1 && row <= screen.height - 1) Require(CursorOn(row, column));
}

// A new entry after a prompt of `prompt_length` cells, which starts at the screen cursor.
EntryState StartAfterPrompt(Watch& w, int prompt_length, bool echo) {
  w = Watch{};
  w.prompt_length = prompt_length;
  for (int i = 0; i < prompt_length; ++i) WriteScreenChar(kPromptMark);
  EntryState entry = StartEntry(echo);
  w.row = Screen().row;
  w.column = Screen().column;
  w.scrolls = Screen().scroll_count;
  return entry;
}

// The next key of the script: a printable character, an editing key, any key by its code or
// scan code, or (as `group`) characters typed together as waiting keys are.
Key NextKey(Script& script, std::string& group) {
  const uint8_t b = script.Next();
  const uint8_t value = b & 63;
  switch (b >> 6) {
    case 0: return Key{static_cast<uint8_t>(32 + value), 0};
    case 1: return kEditingKeys[value % std::size(kEditingKeys)];
    case 2: {
      const uint8_t raw = script.Next();
      return value & 1 ? Key{0, raw} : Key{raw, 0};
    }
    default:
      for (int n = value % 16 + 1; n > 0 && !script.Done(); --n) {
        Key key{script.Next(), 0};
        group.push_back(static_cast<char>(ActionOf(key) == EditAction::Type ? key.code : 'x'));
      }
      return Key{};
  }
}

}  // namespace

// The first byte picks the width (1 to 80 columns), the second the height (2 to 25 rows),
// the third the start row, the fourth the prompt's length (up to two rows and a little more);
// the rest is the keys.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = data[0] % 80 + 1;
  const int height = data[1] % 24 + 2;
  StartConsole({false, true, true, width, height});
  PlaceScreenCursor(data[2] % (height - 1) + 1, 1);
  const int prompt_length = data[3] % (2 * width + 3);
  const bool echo = (data[3] & 0x80) == 0 || width > 40;
  Script script{data + 4, size - 4};
  Watch watch;
  EntryState entry = StartAfterPrompt(watch, prompt_length, echo);
  std::string bottom = BottomRow();
  while (!script.Done()) {
    std::string group;
    Key key = NextKey(script, group);
    EditOutcome outcome = EditOutcome::GoOn;
    if (!group.empty()) {
      TypeChars(entry, group);
    } else {
      outcome = ApplyEditKey(entry, key);
    }
    CheckEntry(entry, watch);
    if (ActionOf(key) == EditAction::ToggleKeyLabels && group.empty()) bottom = BottomRow();
    Require(BottomRowIs(bottom));
    if (outcome == EditOutcome::Break) Require(entry.cursor == entry.text.size());
    if (outcome != EditOutcome::GoOn) {
      // The next entry starts on the row below, as after a line end.
      PlaceEntryCursor(entry, entry.cursor);
      WriteScreenChar(13);
      entry = StartAfterPrompt(watch, prompt_length, echo);
    }
  }
  return 0;
}
