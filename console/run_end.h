// run_end.h: the top of the console services: the start of a run over the platform's
// console facts, and RunUntilEnd, which runs the tool's logic and, once its end has unwound
// to here (the normal end, the break, a failure, memory refused), the one ending sequence
// over every service. Called by main, and by tests and fuzz targets that run the tool's code
// in their own process; nothing below calls them.
#pragma once

#include <functional>

#include "console/failure.h"
#include "platform/platform.h"

// Starts the console services anew over `facts` (console_state.h): files and the printer a
// run before left open closed, then every service as at the start of a run, the run's console
// facts, and the text screen of their size, blank. main calls it once, after the take-over;
// tests and fuzz targets call it for the console they need.
void StartConsole(const platform::ConsoleFacts& facts);

// How a run ended.
struct RunEnded {
  bool ended = false;    // false: `run` returned without ending the run
  int exit_status = 0;   // what the process hands to the platform
  int error_code = 0;    // the ErrorCode of a fatal report, 0 for the other ends
};

// Runs `run`. When an end unwinds out of it: the printer finished after the normal end and
// the break ("*Break*" written first), its failure then reported like any other; the one-line
// report of a failure; then the ending sequence (files and printer closed, the key wait where
// both sides are the console, the screen shown). Returns how the run ended, without ending the
// process: main hands the status to the platform. An allocation refused outside every
// service is reported at `caller`.
RunEnded RunUntilEnd(const std::function<void()>& run, CallerPlace caller = {});
