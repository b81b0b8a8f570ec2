// console_state.cpp: the one instance of the console services' state.
#include "console/console_state.h"

ConsoleServices console;
