// line_entry.cpp: placeholder line entry (no editing yet).
#include "console/line_entry.h"

#include "console/keyboard.h"
#include "console/run_end.h"
#include "console/text_screen.h"

void PromptAndRead(std::string_view prompt, bool add_question_mark, std::span<const EntryTarget> targets,
                   std::source_location caller) {
  ServiceCall call(caller);
  PrintText(prompt, TextEnding::Continue);
  if (add_question_mark) PrintText("? ", TextEnding::Continue);
  EndOutput();
  std::string line;
  for (;;) {
    platform::Key key = ReadKey();
    if (key.code == 13) break;
    if (key.code == 3 || key == platform::kBreakKey) BreakProgram();
    if (key.code >= 32) {
      line += static_cast<char>(key.code);
      WriteScreenChar(key.code);
    }
  }
  WriteScreenLineEnd();
  for (const auto& target : targets) {
    if (target.kind == EntryTarget::Kind::Text) *target.text = line;
    else *target.whole = std::atoi(line.c_str());
  }
}
