// console_facts.cpp: the console facts of the run, in one place.
#include "console/console_facts.h"

#include "console/console_state.h"
#include "console/memory_reserve.h"

void SetConsoleFacts(const platform::ConsoleFacts& facts) {
  console.facts = facts;
  NoteRunStarted();
}
bool InputIsConsole() { return console.facts.input_is_console; }
bool OutputIsConsole() { return console.facts.output_is_console; }
bool HasDisplay() { return console.facts.has_display; }
