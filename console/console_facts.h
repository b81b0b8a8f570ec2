// console_facts.h: whether standard input and output are the console, and whether there is a
// display at all: fixed at start from the platform's facts (tests set their own).
#pragma once

// The facts the console services route by.
struct ConsoleRouting {
  bool input_is_console = false;
  bool output_is_console = false;
  bool has_display = false;
};
void SetConsoleRouting(const ConsoleRouting& routing);
bool InputIsConsole();
bool OutputIsConsole();
bool HasDisplay();
