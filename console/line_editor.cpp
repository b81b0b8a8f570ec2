// line_editor.cpp: the editing keys: what each key does to the entry text, the cursor and
// InsertMode, and the redrawing of the entry's cells from the first changed position.
#include "console/line_editor.h"

#include <algorithm>
#include <array>

#include "console/text_screen.h"
#include "platform/platform.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

// Control characters:  0    1 A   2 B       3 C    4 D   5 E          6 F        7 G
constexpr std::array<EditAction, 32> kControlActions = {
    EditAction::Beep,  EditAction::Type, EditAction::WordLeft, EditAction::Break, EditAction::Type,
    EditAction::DeleteToEnd, EditAction::WordRight, EditAction::Beep,
    // 8 H                9 I              10 J                         11 K
    EditAction::Backspace, EditAction::Tab, EditAction::NothingInsertOff, EditAction::Home,
    // 12 L           13 M               14 N             15 O              16 P
    EditAction::Beep, EditAction::Enter, EditAction::End, EditAction::Type, EditAction::Type,
    // 17 Q           18 R                       19 S              20 T
    EditAction::Type, EditAction::ToggleInsert, EditAction::Type, EditAction::ToggleKeyLabels,
    // 21 U            22 V              23 W              24 X              25 Y
    EditAction::Clear, EditAction::Type, EditAction::Type, EditAction::Type, EditAction::Type,
    // 26 Z           27 Esc             28 Ctrl+\          29 Ctrl+]         30 Ctrl+^
    EditAction::Type, EditAction::Clear, EditAction::Right, EditAction::Left, EditAction::Beep,
    // 31 Ctrl+_
    EditAction::Beep,
};

// Keys without a character code, by scan code.
EditAction ExtendedAction(uint8_t scan_code) {
  switch (scan_code) {
    case 0: return EditAction::Break;  // the empty key code that Ctrl+Break leaves
    case scan::kDelete: return EditAction::Delete;
    case scan::kLeft: return EditAction::Left;
    case scan::kRight: return EditAction::Right;
    case scan::kHome: return EditAction::Home;
    case scan::kEnd: return EditAction::End;
    case scan::kCtrlLeft: return EditAction::WordLeft;
    case scan::kCtrlRight: return EditAction::WordRight;
    case scan::kCtrlEnd: return EditAction::DeleteToEnd;
    case scan::kInsert: return EditAction::ToggleInsert;
    case scan::kF11:
    case scan::kF12: return EditAction::Nothing;
    default:
      if (scan_code >= scan::kF1 && scan_code <= scan::kF10) return EditAction::Nothing;
      return EditAction::Beep;
  }
}

// Letters A-Z and a-z and the digits; every other character separates words.
bool IsWordChar(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// Follows the screen's scrolls, so that the entry's first cell moves up with them.
void FollowScrolls(EntryState& entry) {
  uint64_t now = Screen().scroll_count;
  entry.start_row -= static_cast<int>(now - entry.scrolls_seen);
  entry.scrolls_seen = now;
}

// The first text position whose cell is still on the screen: 0, unless the entry's first
// rows have scrolled off the top (a long entry on a terminal of few rows).
size_t FirstVisibleIndex(const EntryState& entry) {
  if (entry.start_row >= 1) return 0;
  long first = (1L - entry.start_row) * Screen().width - (entry.start_column - 1);
  return first > 0 ? static_cast<size_t>(first) : 0;
}

// Shows the text again from position `from`, blanks what a shorter text left, and puts
// the cursor back. Positions scrolled off the top are not drawn: their cells are gone, and
// drawing them from the top row would put the text in the wrong cells.
void Redraw(EntryState& entry, size_t from, size_t old_length) {
  if (!entry.echo) return;
  PlaceEntryCursor(entry, from);
  const size_t first = std::max(from, FirstVisibleIndex(entry));
  if (first != from) PlaceEntryCursor(entry, first);
  for (size_t i = first; i < entry.text.size(); ++i) WriteScreenChar(static_cast<uint8_t>(entry.text[i]));
  for (size_t i = std::max(first, entry.text.size()); i < old_length; ++i) WriteScreenChar(' ');
  PlaceEntryCursor(entry, entry.cursor);
}

// Deletes `count` characters at `from` and redraws from there.
void EraseChars(EntryState& entry, size_t from, size_t count) {
  size_t old_length = entry.text.size();
  entry.text.erase(from, count);
  Redraw(entry, from, old_length);
}

// Ctrl+Left: back over separators, then over the word, to its first character.
size_t WordLeftOf(const std::string& text, size_t cursor) {
  size_t i = cursor;
  while (i > 0 && !IsWordChar(static_cast<uint8_t>(text[i - 1]))) --i;
  while (i > 0 && IsWordChar(static_cast<uint8_t>(text[i - 1]))) --i;
  return i;
}

// Ctrl+Right: forward over the word, then over separators, to the next word.
size_t WordRightOf(const std::string& text, size_t cursor) {
  size_t i = cursor;
  while (i < text.size() && IsWordChar(static_cast<uint8_t>(text[i]))) ++i;
  while (i < text.size() && !IsWordChar(static_cast<uint8_t>(text[i]))) ++i;
  return i;
}

// Backspace: the character before the cursor, or at 0 the one under it.
void DeleteBackwards(EntryState& entry) {
  if (entry.cursor > 0) {
    --entry.cursor;
    EraseChars(entry, entry.cursor, 1);
  } else if (!entry.text.empty()) {
    EraseChars(entry, 0, 1);
  }
}

// Right: one forward, or at the end a blank typed.
void ForwardOrBlank(EntryState& entry) {
  if (entry.cursor < entry.text.size()) {
    MoveEntryCursor(entry, entry.cursor + 1);
  } else {
    TypeChars(entry, " ");
  }
}

// The actions that switch InsertMode off, whatever else they do.
bool EndsInsertMode(EditAction action) {
  switch (action) {
    case EditAction::Left: case EditAction::Right: case EditAction::Home: case EditAction::End:
    case EditAction::WordLeft: case EditAction::WordRight: case EditAction::DeleteToEnd:
    case EditAction::Clear: case EditAction::NothingInsertOff:
      return true;
    default:
      return false;
  }
}

}  // namespace

EditAction ActionOf(Key key) {
  if (key.code == 0) return ExtendedAction(key.scan);
  if (key.code < 32) return kControlActions[key.code];
  return EditAction::Type;
}

EntryState StartEntry(bool echo) {
  EntryState entry;
  entry.echo = echo;
  entry.start_row = Screen().row;
  entry.start_column = Screen().column;
  entry.scrolls_seen = Screen().scroll_count;
  return entry;
}

void PlaceEntryCursor(EntryState& entry, size_t index) {
  if (!entry.echo) return;
  TextScreen& screen = Screen();
  const int width = screen.width;
  FollowScrolls(entry);
  long linear = entry.start_column - 1 + static_cast<long>(index);
  int row = entry.start_row + static_cast<int>(linear / width);
  while (row > screen.height - 1) {
    PlaceScreenCursor(screen.height - 1, 1);
    WriteScreenChar(10);
    FollowScrolls(entry);
    row = entry.start_row + static_cast<int>(linear / width);
  }
  if (row < 1) {
    PlaceScreenCursor(1, 1);
    return;
  }
  PlaceScreenCursor(row, static_cast<int>(linear % width) + 1);
}

void MoveEntryCursor(EntryState& entry, size_t index) {
  entry.cursor = index;
  PlaceEntryCursor(entry, index);
}

void TypeChars(EntryState& entry, std::string_view chars) {
  std::string& text = entry.text;
  size_t old_length = text.size();
  size_t new_length = entry.insert_mode ? text.size() + chars.size()
                                        : std::max(text.size(), entry.cursor + chars.size());
  if (new_length > kMaxEntry) {
    platform::RingBell();
    return;
  }
  if (entry.insert_mode) {
    text.insert(entry.cursor, chars);
  } else {
    text.replace(entry.cursor, std::min(chars.size(), text.size() - entry.cursor), chars);
  }
  size_t from = entry.cursor;
  entry.cursor += chars.size();
  Redraw(entry, from, old_length);
}

EditOutcome ApplyEditKey(EntryState& entry, Key key) {
  const EditAction action = ActionOf(key);
  if (EndsInsertMode(action)) entry.insert_mode = false;
  const std::string& text = entry.text;
  switch (action) {
    case EditAction::Type: TypeChars(entry, std::string(1, static_cast<char>(key.code))); break;
    case EditAction::Enter: return EditOutcome::Enter;
    case EditAction::Backspace: DeleteBackwards(entry); break;
    case EditAction::Delete:
      if (entry.cursor < text.size()) EraseChars(entry, entry.cursor, 1);
      break;
    case EditAction::Left:
      if (entry.cursor > 0) MoveEntryCursor(entry, entry.cursor - 1);
      break;
    case EditAction::Right: ForwardOrBlank(entry); break;
    case EditAction::Home: MoveEntryCursor(entry, 0); break;
    case EditAction::End: MoveEntryCursor(entry, text.size()); break;
    case EditAction::WordLeft: MoveEntryCursor(entry, WordLeftOf(text, entry.cursor)); break;
    case EditAction::WordRight: MoveEntryCursor(entry, WordRightOf(text, entry.cursor)); break;
    case EditAction::DeleteToEnd: EraseChars(entry, entry.cursor, text.size() - entry.cursor); break;
    case EditAction::Clear:
      entry.cursor = 0;
      EraseChars(entry, 0, text.size());
      break;
    case EditAction::ToggleInsert: entry.insert_mode = !entry.insert_mode; break;
    case EditAction::Tab: TypeChars(entry, std::string(8 - entry.cursor % 8, ' ')); break;
    case EditAction::ToggleKeyLabels:
      Screen().key_label_line = !Screen().key_label_line;
      DrawKeyLabelLine();
      break;
    case EditAction::Break:
      MoveEntryCursor(entry, text.size());
      return EditOutcome::Break;
    case EditAction::Nothing:
    case EditAction::NothingInsertOff: break;
    case EditAction::Beep: platform::RingBell(); break;
  }
  return EditOutcome::GoOn;
}
