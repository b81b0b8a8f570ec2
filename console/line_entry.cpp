// line_entry.cpp: the prompt, one line edited from the keys of the key source, the end of
// the line, its conversion into the targets, and the refusal that asks again.
#include "console/line_entry.h"

#include <optional>
#include <variant>
#include <vector>

#include "console/console_facts.h"
#include "console/failure.h"
#include "console/field_conversion.h"
#include "console/key_source.h"
#include "console/line_editor.h"
#include "console/output_request.h"
#include "console/printer_channel.h"
#include "console/text_screen.h"

namespace {

using platform::Key;

constexpr size_t kGroupLimit = 16;  // typed characters taken together when more are waiting

// Character keys that are already waiting right behind the first, up to the group limit,
// so that a paste is drawn once.
void GatherWaitingChars(std::string& group) {
  while (group.size() < kGroupLimit) {
    std::optional<Key> key = WaitingEntryKey();
    if (!key || ActionOf(*key) != EditAction::Type) return;
    group.push_back(static_cast<char>(key->code));
    TakeWaitingEntryKey();
  }
}

// The end of the entry by Enter: the line end from the cursor's place, and on redirected
// output the text itself before it.
void FinishEntry(EntryState& entry) {
  PlaceEntryCursor(entry, entry.cursor);
  if (!OutputIsConsole()) {
    for (char ch : entry.text) WriteOutputChar(static_cast<uint8_t>(ch));
  }
  WriteScreenLineEnd();
  if (!OutputIsConsole() && entry.echo && InputIsConsole()) WriteScreenChar(13);
}

// Edits one line; returns its text when Enter ends it. Break and the end of redirected
// input end the run.
std::string EditLine() {
  // The typing shows where there is a display to show it on, unless both the keys and the
  // screen's stream are redirected.
  EntryState entry = StartEntry(HasDisplay() && (OutputIsConsole() || InputIsConsole()));
  for (;;) {
    std::optional<Key> next = NextEntryKey(entry.insert_mode);
    if (!next) {
      MoveEntryCursor(entry, entry.text.size());
      RaiseError(ErrorCode::InputPastEndOfFile);
    }
    if (ActionOf(*next) == EditAction::Type) {
      std::string group(1, static_cast<char>(next->code));
      GatherWaitingChars(group);
      TypeChars(entry, group);
      continue;
    }
    switch (ApplyEditKey(entry, *next)) {
      case EditOutcome::Enter:
        FinishEntry(entry);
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
  for (;;) {
    ShowPrompt(prompt, add_question_mark);
    std::string line = EditLine();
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
