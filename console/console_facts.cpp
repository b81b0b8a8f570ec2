// console_facts.cpp: the console facts of the run, in one place.
#include "console/console_facts.h"

#include "console/memory_reserve.h"

namespace {

ConsoleRouting console_routing;

}  // namespace

void SetConsoleRouting(const ConsoleRouting& routing) {
  console_routing = routing;
  NoteRunStarted();
}
bool InputIsConsole() { return console_routing.input_is_console; }
bool OutputIsConsole() { return console_routing.output_is_console; }
bool HasDisplay() { return console_routing.has_display; }
