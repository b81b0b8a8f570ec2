// console_facts.cpp: the console facts of the run, in one place.
#include "console/console_facts.h"

#include "console/memory_reserve.h"

namespace {

platform::ConsoleFacts console_facts;

}  // namespace

void SetConsoleFacts(const platform::ConsoleFacts& facts) {
  console_facts = facts;
  NoteRunStarted();
}
bool InputIsConsole() { return console_facts.input_is_console; }
bool OutputIsConsole() { return console_facts.output_is_console; }
bool HasDisplay() { return console_facts.has_display; }
