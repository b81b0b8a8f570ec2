// entry_support.h: the line editor's entry as the end-to-end tests and the terminal figures
// see it from outside: where it starts, its text, cursor and insert mode, the keys that edit
// it (the bytes sent and what they do), and whether a run's screen shows it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "pty_support.h"

namespace e2e {

// The first question's prompt, with the blank before the entry.
inline const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";

// The entry as the editor keeps it: where it starts, its text, the cursor, insert mode.
struct Entry {
  int row = 6;
  int column = static_cast<int>(kPrompt.size()) + 1;
  std::string text;
  size_t cursor = 0;
  bool insert = false;
  size_t longest = 0;   // the longest text shown: its cells are blanks now where shorter
  bool labels = false;  // the key labels shown on the last row
};

// One key (or keys sent together) and what it does to the entry.
struct Key {
  std::string bytes;
  std::function<void(Entry&)> edit;
};

// The keys: characters typed (inserted in insert mode), Home and End (Ctrl+K, Ctrl+N), the
// cursor moved n cells (Ctrl+\, Ctrl+]), Del, Backspace, Ins (Ctrl+R), the end deleted
// (Ctrl+E), the entry cleared (Ctrl+U), Tab, the key labels (Ctrl+T); insert mode ends at a
// move, the end deleted and a clear, as the editor has it.
Key Type(const std::string& chars);
Key Home();
Key End();
Key Right(size_t n);
Key Left(size_t n);
Key WordLeft();
Key WordRight();
Key Delete();
Key Backspace();
Key InsertMode();
Key DeleteToEnd();
Key Clear();
Key Tab();
Key KeyLabels();
// Two keys sent together (a key whose effect does not show, insert mode, goes with the next).
Key Then(Key a, Key b);

// Where text position `index` of the entry stands on a screen `width` wide.
CursorPlace CellOf(const Entry& e, size_t index, int width);
// What row `row` of the screen reads with the entry on it (trailing blanks dropped).
std::string EntryRow(const Entry& e, int row, int width);
// Whether the screen shows the entry: every row it covers or covered, the key labels or
// none on the last row, and the cursor.
bool ShowsEntry(const PtyRun& run, const Entry& e);
// Applies `key` to the entry as the editor does, the region's scrolls included (where a
// character of the entry or its cursor passes the region's last row, the entry's first row
// goes up with the rows).
void Apply(Entry& e, const Key& key, int rows, int width);

}  // namespace e2e
