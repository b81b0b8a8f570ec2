// memory_reserve.cpp: the reserve taken before any other static object, the allocator's
// handler, and the two ends that need no memory at all.
#include "console/memory_reserve.h"

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

// The last allocation that was refused: whether a service asked for it, and the step that
// called that service. Noted when it is refused, before the failure unwinds the services.
struct RefusedAllocation {
  bool in_service = false;
  CallerPlace step;
};
RefusedAllocation refused_allocation;

// Memory held from the start and given back when an allocation fails, so that the report and
// the ending after it do not fail for want of memory as well.
constexpr size_t kReserveBytes = 256 * 1024;
void* memory_reserve = nullptr;

bool run_started = false;     // the console is known: a refusal is the run's failure
bool ending_noted = false;    // the top has the run's end in hand
CallerPlace ending_step;      //   and reports it here
bool report_written = false;  // the fatal report of this run has gone out

// Ends the run when memory is refused and none is left in reserve: the report, if it is not
// out yet, goes straight to standard output, and the terminal goes back by the way that needs
// no memory.
[[noreturn]] void EndWithNoMemoryLeft() {
  platform::FlushOutput();
  if (!report_written) {
    char report[kReportSize];
    const CallerPlace at = ending_noted ? ending_step : LastStep();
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
  if (!run_started) EndStartWithNoMemory();
  refused_allocation = {InService(), LastStep()};
  if (memory_reserve == nullptr) EndWithNoMemoryLeft();
  std::free(memory_reserve);
  memory_reserve = nullptr;
  throw std::bad_alloc();
}

// Takes the reserve and installs the handler before any other static object of the tool is
// made, so that no refusal goes unnoted, theirs included.
struct MemoryWatch {
  MemoryWatch() {
    std::set_new_handler(NoteRefusedAllocation);
    // From malloc: a refusal here is no failure yet, and must not throw.
    memory_reserve = std::malloc(kReserveBytes);
  }
};
__attribute__((init_priority(101))) MemoryWatch memory_watch;

}  // namespace

void NoteRunStarted() { run_started = true; }

void NoteEnding(const CallerPlace& step, bool written) {
  ending_noted = true;
  ending_step = step;
  report_written = written;
}

void ForgetEnding() {
  ending_noted = false;
  report_written = false;
}

RunEnd OutOfMemoryEnd(const CallerPlace& caller) {
  std::free(memory_reserve);  // given back already when it was the allocator that refused
  memory_reserve = nullptr;
  const CallerPlace step = refused_allocation.in_service ? refused_allocation.step : caller;
  return RunEnd{EndCause::Error, ErrorCode::OutOfMemory, step};
}
