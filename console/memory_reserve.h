// memory_reserve.h: memory kept from the start for the report, and the allocator's refusals
// turned into the run's "Out of memory": noted where they happen, thrown, and ended at the
// top like every failure; without memory even for that, ended at once.
#pragma once

#include "console/failure.h"

// From here on a refused allocation is a failure of the run, not of its start (called when
// the console facts are set).
void NoteRunStarted();
// The run's end is in hand at the top, to be reported at `step` (or reported already):
// what the last-ditch end says, should memory run out for good before the report is out.
void NoteEnding(const CallerPlace& step, bool report_written);
// The ending is over (for a run in the tests' own process, which goes on).
void ForgetEnding();
// The end of a run whose allocation was refused: the reserve given back, so that the report
// and the ending have memory to work with, and "Out of memory" reported at the step whose
// service the allocation was refused in, else at `caller`.
RunEnd OutOfMemoryEnd(const CallerPlace& caller);
