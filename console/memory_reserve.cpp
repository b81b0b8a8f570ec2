// memory_reserve.cpp: the reserve taken before any other static object, the allocator's
// handler, and the two ends that need no memory at all.
#include "console/memory_reserve.h"

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

// Memory held from the start and given back when an allocation fails, so that the report and
// the ending after it do not fail for want of memory as well.
constexpr size_t kReserveBytes = 256 * 1024;

// The allocator's watch, the process's: taken before any other static object, so it is no
// part of the console's state that a run's start makes anew (console_state.h).
struct AllocatorWatch {
  void* reserve = nullptr;
  bool run_started = false;     // the console is known: a refusal is the run's failure
  bool refused_in_service = false;  // the last allocation refused was asked for by a service
  CallerPlace refused_step;     //   called at this step of the tool's logic (noted before unwinding)
  bool ending_noted = false;    // the top has the run's end in hand
  CallerPlace ending_step;      //   and reports it here
  bool report_written = false;  // the fatal report of this run has gone out
};
constinit AllocatorWatch watch;

// Ends the run when memory is refused and none is left in reserve: the report, if it is not
// out yet, goes straight to standard output, and the terminal goes back by the way that needs
// no memory.
[[noreturn]] void EndWithNoMemoryLeft() {
  platform::FlushOutput();
  if (!watch.report_written) {
    char report[kReportSize];
    const CallerPlace at = watch.ending_noted ? watch.ending_step : LastStep();
    const size_t size = BuildReport(ErrorCode::OutOfMemory, LocationOf(at), report);
    platform::WriteOutputNow(report, size);
  }
  platform::EmergencyGiveBack();
  platform::ExitNow(255);
}

// Memory refused before the console is even known (static objects included): the message
// alone, as for any start without the memory it needs.
[[noreturn]] void EndStartWithNoMemory() {
  static const char kText[] = "Out of memory";
  platform::EmergencyGiveBack();
  platform::WriteOutputNow(kText, sizeof kText - 1);
  platform::ExitNow(255);
}

// Called by the allocator when it refuses memory: notes the place, gives back the reserve, so
// that the failure can be thrown and reported, and fails the allocation. Before the run has
// begun, or with the reserve spent already, the run ends here.
void NoteRefusedAllocation() {
  if (!watch.run_started) EndStartWithNoMemory();
  watch.refused_in_service = InService();
  watch.refused_step = LastStep();
  if (watch.reserve == nullptr) EndWithNoMemoryLeft();
  std::free(watch.reserve);
  watch.reserve = nullptr;
  throw std::bad_alloc();
}

// Takes the reserve and installs the handler before any other static object of the tool is
// made, so that no refusal goes unnoted, theirs included.
struct MemoryWatch {
  MemoryWatch() {
    std::set_new_handler(NoteRefusedAllocation);
    // From malloc: a refusal here is no failure yet, and must not throw.
    watch.reserve = std::malloc(kReserveBytes);
  }
};
__attribute__((init_priority(101))) MemoryWatch memory_watch;

}  // namespace

void NoteRunStarted() { watch.run_started = true; }

void NoteEnding(const CallerPlace& step, bool written) {
  watch.ending_noted = true;
  watch.ending_step = step;
  watch.report_written = written;
}

void ForgetEnding() {
  watch.ending_noted = false;
  watch.report_written = false;
}

RunEnd OutOfMemoryEnd(const CallerPlace& caller) {
  std::free(watch.reserve);  // given back already when it was the allocator that refused
  watch.reserve = nullptr;
  const CallerPlace step = watch.refused_in_service ? watch.refused_step : caller;
  return RunEnd{EndCause::Error, ErrorCode::OutOfMemory, step};
}
