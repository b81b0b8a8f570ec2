// line_entry.cpp: the prompt, the line editor with its editing keys, the conversion of the
// finished line into the targets, and the refusal that asks again.
#include "console/line_entry.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "console/field_conversion.h"
#include "console/keyboard.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/console_device.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

constexpr size_t kMaxEntry = 255;
constexpr size_t kGroupLimit = 16;  // typed characters taken together when more are waiting

// What a key does in the editor.
enum class Action {
  Type, Enter, Backspace, Delete, Left, Right, Home, End, WordLeft, WordRight, DeleteToEnd,
  Clear, ToggleInsert, Tab, ToggleKeyLabels, Break, Nothing, NothingInsertOff, Beep,
};

// Control characters:  0    1 A   2 B       3 C    4 D   5 E          6 F        7 G
constexpr std::array<Action, 32> kControlActions = {
    Action::Beep,  Action::Type, Action::WordLeft, Action::Break, Action::Type, Action::DeleteToEnd,
    Action::WordRight, Action::Beep,
    // 8 H            9 I          10 J                     11 K          12 L          13 M
    Action::Backspace, Action::Tab, Action::NothingInsertOff, Action::Home, Action::Beep, Action::Enter,
    // 14 N      15 O          16 P          17 Q          18 R                 19 S
    Action::End, Action::Type, Action::Type, Action::Type, Action::ToggleInsert, Action::Type,
    // 20 T                  21 U           22 V          23 W          24 X          25 Y
    Action::ToggleKeyLabels, Action::Clear, Action::Type, Action::Type, Action::Type, Action::Type,
    // 26 Z       27 Esc         28 Ctrl+\      29 Ctrl+]     30 Ctrl+^     31 Ctrl+_
    Action::Type, Action::Clear, Action::Right, Action::Left, Action::Beep, Action::Beep,
};

// Keys without a character code, by scan code.
Action ExtendedAction(uint8_t scan_code) {
  switch (scan_code) {
    case 0: return Action::Break;  // the empty key code that Ctrl+Break leaves
    case scan::kDelete: return Action::Delete;
    case scan::kLeft: return Action::Left;
    case scan::kRight: return Action::Right;
    case scan::kHome: return Action::Home;
    case scan::kEnd: return Action::End;
    case scan::kCtrlLeft: return Action::WordLeft;
    case scan::kCtrlRight: return Action::WordRight;
    case scan::kCtrlEnd: return Action::DeleteToEnd;
    case scan::kInsert: return Action::ToggleInsert;
    case scan::kF11:
    case scan::kF12: return Action::Nothing;
    default:
      if (scan_code >= scan::kF1 && scan_code <= scan::kF10) return Action::Nothing;
      return Action::Beep;
  }
}

Action ActionOf(Key key) {
  if (key.code == 0) return ExtendedAction(key.scan);
  if (key.code < 32) return kControlActions[key.code];
  return Action::Type;
}

bool IsWordChar(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// The editor's state for one pass.
struct Entry {
  std::string text;        // the characters typed so far (code page 437)
  size_t cursor = 0;       // 0..text.size()
  bool insert_mode = false;
  bool echo = true;        // whether editing shows on the screen cells
  int start_row = 1;       // screen cell where the entry began
  int start_column = 1;    //   (column may be width+1: the entry starts on the next row)
  uint64_t scrolls_seen = 0;
};

// Follows the screen's scrolls, so that the entry's first cell moves up with them.
void FollowScrolls(Entry& entry) {
  uint64_t now = Screen().scroll_count;
  entry.start_row -= static_cast<int>(now - entry.scrolls_seen);
  entry.scrolls_seen = now;
}

// Puts the screen cursor on the cell of text position `index`, scrolling when that cell
// lies below the scroll region.
void PlaceAt(Entry& entry, size_t index) {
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

// Shows the text again from position `from`, blanks what a shorter text left, and puts
// the cursor back.
void Redraw(Entry& entry, size_t from, size_t old_length) {
  if (!entry.echo) return;
  PlaceAt(entry, from);
  for (size_t i = from; i < entry.text.size(); ++i) WriteScreenChar(static_cast<uint8_t>(entry.text[i]));
  for (size_t i = entry.text.size(); i < old_length; ++i) WriteScreenChar(' ');
  PlaceAt(entry, entry.cursor);
}

// Types `chars` at the cursor as InsertMode says; refused whole with a beep past 255.
void TypeChars(Entry& entry, std::string_view chars) {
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

void EraseChars(Entry& entry, size_t from, size_t count) {
  size_t old_length = entry.text.size();
  entry.text.erase(from, count);
  Redraw(entry, from, old_length);
}

void MoveTo(Entry& entry, size_t index) {
  entry.cursor = index;
  PlaceAt(entry, index);
}

size_t WordLeftOf(const std::string& text, size_t cursor) {
  size_t i = cursor;
  while (i > 0 && !IsWordChar(static_cast<uint8_t>(text[i - 1]))) --i;
  while (i > 0 && IsWordChar(static_cast<uint8_t>(text[i - 1]))) --i;
  return i;
}

size_t WordRightOf(const std::string& text, size_t cursor) {
  size_t i = cursor;
  while (i < text.size() && IsWordChar(static_cast<uint8_t>(text[i]))) ++i;
  while (i < text.size() && !IsWordChar(static_cast<uint8_t>(text[i]))) ++i;
  return i;
}

// Where the keys come from: the type-ahead, or standard input when it is not the console.
struct KeySource {
  bool from_stdin = false;
  bool has_display = false;
};

// Bytes of redirected standard input read ahead; they belong to the next entries.
struct InputBuffer {
  std::array<uint8_t, 4096> bytes{};
  size_t next = 0;
  size_t filled = 0;
};
InputBuffer input;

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
Key KeyOfByte(uint8_t byte) { return byte == 0 ? Key{0, 0xFF} : Key{byte, 0}; }

// The next key from redirected standard input; nothing at its end. A break is looked for
// whenever the bytes read ahead are used up and again at every interruption of the wait,
// so that it ends the entry even while a writer keeps the input open and silent.
std::optional<Key> NextStdinKey() {
  while (!StdinByteWaiting()) {
    if (BreakWaitingOnKeyboard()) return platform::kBreakKey;
    PresentScreen();
    ssize_t got = platform::ReadInput(input.bytes.data(), input.bytes.size());
    if (got == platform::kInputInterrupted) continue;
    input.next = 0;
    input.filled = got > 0 ? static_cast<size_t>(got) : 0;
    if (got <= 0) return std::nullopt;
  }
  return KeyOfByte(input.bytes[input.next++]);
}

// Waits for the next key. Returns nothing at the end of redirected input.
std::optional<Key> NextKey(Entry& entry, const KeySource& source) {
  if (source.from_stdin) return NextStdinKey();
  platform::ScreenImage& image = Screen().image;
  for (;;) {
    if (KeysWaiting() == 0 && TakePauseKey()) {
      // The pause key: nothing happens until one more key, which is dropped; Ins does not
      // end the pause, and a break is not dropped.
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
    image.cursor_half_block = entry.insert_mode;
    if (!AwaitKeyboard()) return platform::kBreakKey;
  }
}

// Character keys that are already waiting right behind the first, up to the group limit.
void GatherWaitingChars(std::string& group, const KeySource& source) {
  while (group.size() < kGroupLimit) {
    if (source.from_stdin) {
      if (!StdinByteWaiting()) return;
      Key key = KeyOfByte(input.bytes[input.next]);
      if (ActionOf(key) != Action::Type) return;
      group.push_back(static_cast<char>(key.code));
      ++input.next;
    } else {
      if (KeysWaiting() == 0 || ActionOf(PeekKey(0)) != Action::Type) return;
      Key key;
      TakeKey(key);
      group.push_back(static_cast<char>(key.code));
    }
  }
}

// The end of the entry by Enter: the line end from the cursor's place, and on redirected
// output the text itself before it.
void FinishEntry(Entry& entry, const KeySource& source) {
  PlaceAt(entry, entry.cursor);
  if (!OutputIsConsole()) {
    for (char ch : entry.text) WriteOutputChar(static_cast<uint8_t>(ch));
  }
  WriteScreenLineEnd();
  if (!OutputIsConsole() && entry.echo && !source.from_stdin) WriteScreenChar(13);
}

// Edits one line; returns its text when Enter ends it. Break and the end of redirected
// input end the run.
std::string EditLine(const KeySource& source) {
  Entry entry;
  entry.echo = source.has_display && (OutputIsConsole() || !source.from_stdin);
  entry.start_row = Screen().row;
  entry.start_column = Screen().column;
  entry.scrolls_seen = Screen().scroll_count;
  for (;;) {
    std::optional<Key> next = NextKey(entry, source);
    if (!next) {
      MoveTo(entry, entry.text.size());
      RaiseError(ErrorCode::InputPastEndOfFile);
    }
    Key key = *next;
    Action action = ActionOf(key);
    std::string& text = entry.text;
    switch (action) {
      case Action::Type: {
        std::string group(1, static_cast<char>(key.code));
        GatherWaitingChars(group, source);
        TypeChars(entry, group);
        break;
      }
      case Action::Enter:
        FinishEntry(entry, source);
        return text;
      case Action::Backspace:
        if (entry.cursor > 0) {
          --entry.cursor;
          EraseChars(entry, entry.cursor, 1);
        } else if (!text.empty()) {
          EraseChars(entry, 0, 1);
        }
        break;
      case Action::Delete:
        if (entry.cursor < text.size()) EraseChars(entry, entry.cursor, 1);
        break;
      case Action::Left:
        entry.insert_mode = false;
        if (entry.cursor > 0) MoveTo(entry, entry.cursor - 1);
        break;
      case Action::Right:
        entry.insert_mode = false;
        if (entry.cursor < text.size()) {
          MoveTo(entry, entry.cursor + 1);
        } else {
          TypeChars(entry, " ");
        }
        break;
      case Action::Home:
        entry.insert_mode = false;
        MoveTo(entry, 0);
        break;
      case Action::End:
        entry.insert_mode = false;
        MoveTo(entry, text.size());
        break;
      case Action::WordLeft:
        entry.insert_mode = false;
        MoveTo(entry, WordLeftOf(text, entry.cursor));
        break;
      case Action::WordRight:
        entry.insert_mode = false;
        MoveTo(entry, WordRightOf(text, entry.cursor));
        break;
      case Action::DeleteToEnd:
        entry.insert_mode = false;
        EraseChars(entry, entry.cursor, text.size() - entry.cursor);
        break;
      case Action::Clear:
        entry.insert_mode = false;
        entry.cursor = 0;
        EraseChars(entry, 0, text.size());
        break;
      case Action::ToggleInsert:
        entry.insert_mode = !entry.insert_mode;
        break;
      case Action::Tab:
        TypeChars(entry, std::string(8 - entry.cursor % 8, ' '));
        break;
      case Action::ToggleKeyLabels:
        Screen().key_label_line = !Screen().key_label_line;
        DrawKeyLabelLine();
        break;
      case Action::Break:
        MoveTo(entry, text.size());
        BreakProgram();
      case Action::NothingInsertOff:
        entry.insert_mode = false;
        break;
      case Action::Nothing:
        break;
      case Action::Beep:
        platform::RingBell();
        break;
    }
  }
}

// A value converted from one field, kept until every field has converted.
using FieldValue = std::variant<int32_t, std::string>;

// Converts the line into one value per target; nothing when it is refused, with the
// conversion failure, if that was the cause, in `failure`.
std::optional<std::vector<FieldValue>> ConvertLine(const std::string& line,
                                                    std::span<const EntryTarget> targets,
                                                    std::optional<ErrorCode>& failure) {
  std::vector<FieldValue> values;
  size_t position = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    int terminator;
    size_t terminator_at;
    if (targets[i].kind == EntryTarget::Kind::Whole32) {
      NumberConversion number = NumberFromText(line, position, NumberTarget::Whole32);
      if (number.failed) {
        failure = number.failure;
        return std::nullopt;
      }
      values.emplace_back(number.whole);
      terminator = number.terminator;
      terminator_at = number.terminator_at;
    } else {
      TextConversion field = TextFromField(line, position);
      values.emplace_back(std::string(field.text));
      terminator = field.terminator;
      terminator_at = field.terminator_at;
    }
    bool last = i + 1 == targets.size();
    if (last ? terminator != -1 : terminator != ',') return std::nullopt;
    position = terminator_at + 1;
  }
  return values;
}

void ShowPrompt(std::string_view prompt, bool add_question_mark) {
  PrintText(prompt, TextEnding::Continue);
  if (add_question_mark) PrintText("? ", TextEnding::Continue);
  EndOutput();
}

}  // namespace

void PromptAndRead(std::string_view prompt, bool add_question_mark, std::span<const EntryTarget> targets,
                   CallerPlace caller) {
  ServiceCall call(caller);
  KeySource source;
  source.from_stdin = !InputIsConsole();
  source.has_display = HasDisplay();
  for (;;) {
    ShowPrompt(prompt, add_question_mark);
    std::string line = EditLine(source);
    std::optional<ErrorCode> failure;
    std::optional<std::vector<FieldValue>> values = ConvertLine(line, targets, failure);
    if (values) {
      for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].kind == EntryTarget::Kind::Whole32) {
          *targets[i].whole = std::get<int32_t>((*values)[i]);
        } else {
          *targets[i].text = std::get<std::string>((*values)[i]);
        }
      }
      return;
    }
    if (failure) {
      PrintText("", TextEnding::EndLine);
      PrintText(MessageText(*failure), TextEnding::Continue);
      EndOutput();
    }
    PrintText("", TextEnding::EndLine);
    PrintText(kRedoFromStart, TextEnding::EndLine);
  }
}
