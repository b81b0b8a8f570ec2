// line_editor.h: the entry being edited (text, cursor, InsertMode) and what one key does to
// it and to its cells on the text screen; where the keys come from is line entry's concern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keys.h"

// The longest entry text.
inline constexpr size_t kMaxEntry = 255;

// What a key does in the editor.
enum class EditAction {
  Type, Enter, Backspace, Delete, Left, Right, Home, End, WordLeft, WordRight, DeleteToEnd,
  Clear, ToggleInsert, Tab, ToggleKeyLabels, Break, Nothing, NothingInsertOff, Beep,
};
// The action of `key`: by its character code, or by its scan code for a key without one.
EditAction ActionOf(platform::Key key);

// The editor's state for one pass.
struct EntryState {
  std::string text;        // the characters typed so far (code page 437), at most kMaxEntry
  size_t cursor = 0;       // 0..text.size()
  bool insert_mode = false;  // InsertMode
  bool echo = true;        // whether editing shows on the screen cells
  int start_row = 1;       // screen cell where the entry began
  int start_column = 1;    //   (column may be width+1: the entry starts on the next row)
  uint64_t scrolls_seen = 0;
};

// An empty entry that begins at the screen cursor.
EntryState StartEntry(bool echo);
// Puts the screen cursor on the cell of text position `index`, scrolling when that cell
// lies below the scroll region.
void PlaceEntryCursor(EntryState& entry, size_t index);
// Moves the cursor to text position `index` (0..text.size()).
void MoveEntryCursor(EntryState& entry, size_t index);
// Types `chars` at the cursor as InsertMode says; refused whole with a beep past kMaxEntry.
void TypeChars(EntryState& entry, std::string_view chars);

// How a key left the entry.
enum class EditOutcome { GoOn, Enter, Break };
// Does what `key` does to the entry and its cells. Enter changes nothing (line entry ends
// the line); Break has moved the cursor to the end of the text.
EditOutcome ApplyEditKey(EntryState& entry, platform::Key key);
