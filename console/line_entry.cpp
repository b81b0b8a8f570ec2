// line_entry.cpp: the prompt, the keys for the line editor (the type-ahead, or standard
// input when it is not the console), the end of the line, its conversion into the
// targets, and the refusal that asks again.
#include "console/line_entry.h"

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "console/field_conversion.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/printer_channel.h"
#include "console/failure.h"
#include "console/console_facts.h"
#include "console/text_screen.h"
#include "console/output_request.h"
#include "platform/platform.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

constexpr size_t kGroupLimit = 16;  // typed characters taken together when more are waiting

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
Key KeyOfByte(uint8_t byte) { return byte == 0 ? Key{0, 0xFF} : Key{byte, 0}; }

// The next key from redirected standard input; nothing at its end. A break is looked for
// whenever the bytes read ahead are used up and again at every interruption of the wait,
// so that it ends the entry even while a writer keeps the input open and silent.
std::optional<Key> NextStdinKey() {
  while (!StdinByteWaiting()) {
    if (BreakWaitingOnKeyboard()) return platform::kBreakKey;
    PresentScreen();
    std::ptrdiff_t got = platform::ReadInput(input.bytes.data(), input.bytes.size());
    if (got == platform::kInputInterrupted) continue;
    input.next = 0;
    input.filled = got > 0 ? static_cast<size_t>(got) : 0;
    if (got <= 0) return std::nullopt;
  }
  return KeyOfByte(input.bytes[input.next++]);
}

// Waits for the next key. Returns nothing at the end of redirected input.
std::optional<Key> NextKey(const EntryState& entry, const KeySource& source) {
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
      if (ActionOf(key) != EditAction::Type) return;
      group.push_back(static_cast<char>(key.code));
      ++input.next;
    } else {
      if (KeysWaiting() == 0 || ActionOf(PeekKey(0)) != EditAction::Type) return;
      Key key;
      TakeKey(key);
      group.push_back(static_cast<char>(key.code));
    }
  }
}

// The end of the entry by Enter: the line end from the cursor's place, and on redirected
// output the text itself before it.
void FinishEntry(EntryState& entry, const KeySource& source) {
  PlaceEntryCursor(entry, entry.cursor);
  if (!OutputIsConsole()) {
    for (char ch : entry.text) WriteOutputChar(static_cast<uint8_t>(ch));
  }
  WriteScreenLineEnd();
  if (!OutputIsConsole() && entry.echo && !source.from_stdin) WriteScreenChar(13);
}

// Edits one line; returns its text when Enter ends it. Break and the end of redirected
// input end the run.
std::string EditLine(const KeySource& source) {
  EntryState entry = StartEntry(source.has_display && (OutputIsConsole() || !source.from_stdin));
  for (;;) {
    std::optional<Key> next = NextKey(entry, source);
    if (!next) {
      MoveEntryCursor(entry, entry.text.size());
      RaiseError(ErrorCode::InputPastEndOfFile);
    }
    if (ActionOf(*next) == EditAction::Type) {
      std::string group(1, static_cast<char>(next->code));
      GatherWaitingChars(group, source);
      TypeChars(entry, group);
      continue;
    }
    switch (ApplyEditKey(entry, *next)) {
      case EditOutcome::Enter:
        FinishEntry(entry, source);
        return entry.text;
      case EditOutcome::Break:
        BreakProgram();
      case EditOutcome::GoOn:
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
  EndPrintout();  // what was printed since the last question is one printout, and whole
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
