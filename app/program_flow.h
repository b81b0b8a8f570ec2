// program_flow.h: the order of a run: set-up, loading, pause, title, the question loop.
#pragma once

// Runs the tool; never returns (every end goes through the ending sequence).
[[noreturn]] void RunBreedingIndex();
