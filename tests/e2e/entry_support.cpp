// entry_support.cpp: the editor's keys as edits of the entry, and the entry read off a run's screen.
#include "entry_support.h"

#include <algorithm>
#include <cctype>

namespace e2e {

// Each key function pairs the bytes sent to the terminal with a lambda that makes the matching
// change to an Entry. Apply runs that lambda, then brings the entry's longest text and first row
// up to date, so it has to run before ShowsEntry compares the entry with the screen. Drawing,
// cursor and scrolling all take their cells from CellOf.
Key Type(const std::string& chars) {
  return {chars, [chars](Entry& e) {
            if (e.insert) e.text.insert(e.cursor, chars);
            else e.text.replace(e.cursor, std::min(chars.size(), e.text.size() - e.cursor), chars);
            e.cursor += chars.size();
          }};
}
Key Home() { return {"\x0b", [](Entry& e) { e.cursor = 0, e.insert = false; }}; }
Key End() { return {"\x0e", [](Entry& e) { e.cursor = e.text.size(), e.insert = false; }}; }
Key Right(size_t n) {
  return {std::string(n, '\x1c'), [n](Entry& e) {
            e.insert = false;
            for (size_t k = 0; k < n; ++k) {
              // Moving past the end lengthens the text with blanks: "ab" with the cursor at 2
              // becomes five characters after Right(3).
              if (e.cursor == e.text.size()) e.text += ' ';
              ++e.cursor;
            }
          }};
}
Key Left(size_t n) { return {std::string(n, '\x1d'), [n](Entry& e) { e.cursor -= n, e.insert = false; }}; }

// Letters and digits make words; everything else separates them.
bool InWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
Key WordLeft() {
  return {"\x02", [](Entry& e) {
            while (e.cursor > 0 && !InWord(e.text[e.cursor - 1])) --e.cursor;
            while (e.cursor > 0 && InWord(e.text[e.cursor - 1])) --e.cursor;
            e.insert = false;
          }};
}
Key WordRight() {
  return {"\x06", [](Entry& e) {
            while (e.cursor < e.text.size() && InWord(e.text[e.cursor])) ++e.cursor;
            while (e.cursor < e.text.size() && !InWord(e.text[e.cursor])) ++e.cursor;
            e.insert = false;
          }};
}
Key Delete() { return {"\x1b[3~", [](Entry& e) { e.text.erase(e.cursor, 1); }}; }
// At position 0 the cursor stays and the first character goes, as with Delete.
Key Backspace() { return {"\x7f", [](Entry& e) { e.text.erase(e.cursor > 0 ? --e.cursor : 0, 1); }}; }
Key InsertMode() { return {"\x12", [](Entry& e) { e.insert = !e.insert; }}; }
Key DeleteToEnd() { return {"\x05", [](Entry& e) { e.text.erase(e.cursor), e.insert = false; }}; }
Key Clear() { return {"\x15", [](Entry& e) { e.text.clear(), e.cursor = 0, e.insert = false; }}; }
Key Tab() {
  // Stops count from the entry's start, not the screen's left edge: cursor 10 gives 6 blanks,
  // cursor 8 gives 8. Through Type they overwrite unless insert mode is on.
  return {"\t", [](Entry& e) { Type(std::string(8 - e.cursor % 8, ' ')).edit(e); }};
}
Key KeyLabels() { return {"\x14", [](Entry& e) { e.labels = !e.labels; }}; }
Key Then(Key a, Key b) {
  return {a.bytes + b.bytes, [a, b](Entry& e) {
            a.edit(e);
            b.edit(e);
          }};
}

CursorPlace CellOf(const Entry& e, size_t index, int width) {
  // Zero-based cells from the left edge of the entry's first row: with column 41 and width 80,
  // index 39 is column 80 and index 40 starts the next row.
  long linear = e.column - 1 + static_cast<long>(index);
  return {e.row + static_cast<int>(linear / width), static_cast<int>(linear % width) + 1};
}

std::string EntryRow(const Entry& e, int row, int width) {
  std::string line = row == e.row ? kPrompt : std::string();
  for (size_t i = 0; i < e.text.size(); ++i) {
    if (CellOf(e, i, width).row == row) line += e.text[i];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool ShowsEntry(const PtyRun& run, const Entry& e) {
  int last = CellOf(e, std::max({e.longest, e.text.size(), e.cursor}), run.columns).row;
  // Rows scrolled off the top are skipped, and the last row is left to the label check.
  for (int row = std::max(e.row, 1); row <= last && row < run.rows; ++row) {
    if (RowText(run, row) != EntryRow(e, row, run.columns)) return false;
  }
  // Fails when labels are due but the row is blank, or the reverse.
  if (RowText(run, run.rows).empty() == e.labels) return false;
  CursorPlace want = CellOf(e, e.cursor, run.columns), at = Cursor(run);
  return at.row == want.row && at.column == want.column && run.cursor_visible;
}

void Apply(Entry& e, const Key& key, int rows, int width) {
  key.edit(e);
  e.longest = std::max(e.longest, e.text.size());
  // The cursor may stand one past the text, so it alone can cause a scroll.
  size_t last = std::max(e.text.empty() ? 0 : e.text.size() - 1, e.cursor);
  while (CellOf(e, last, width).row > rows - 1) --e.row;
}

}  // namespace e2e
