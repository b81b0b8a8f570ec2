// console_facts.h: whether standard input and output are the console, and whether there is a
// display at all: the run's one copy of the platform's console facts, set at its start
// (StartConsole, run_end.h), which the screen, line entry and the ending all route by.
#pragma once

#include "platform/platform.h"

// Keeps `facts` for the run (StartConsole does, at start and in tests).
void SetConsoleFacts(const platform::ConsoleFacts& facts);
bool InputIsConsole();
bool OutputIsConsole();
bool HasDisplay();
