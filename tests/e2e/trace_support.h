// trace_support.h: an end at the worst moment: a signal that reaches the tool right as the
// write that sent a given sequence to the terminal returns, before its next step, found by
// tracing the tool's system calls. A race between what a write changes on the terminal and
// what the tool records for giving it back is then met in every run, not once in a thousand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pty_support.h"

namespace e2e {

// A tool traced system call by system call.
struct WriteTrace {
  PtyRun* run = nullptr;
  bool held = false;          // stopped, and let go on only by the calls below
  bool in_write = false;      // the stop last seen was a write's entry
  uint64_t buffer = 0;        //   and what it writes from
  std::string written;        // every byte its writes have sent since the trace began
};

// Traces the running tool from now on and holds it; false where the system lets no process
// trace another (Yama's ptrace_scope, a container without the right), for the caller to skip.
bool StartTracing(PtyRun& run, WriteTrace& trace);
// Lets the traced tool run, reading what it sends, until one of its writes has sent `marker`
// (over all it wrote since the trace began), and holds it right after that write: true.
// False when it ends first, or `timeout_ms` passes (it is held then too).
bool TraceUntilWritten(WriteTrace& trace, std::string_view marker, int timeout_ms = 5000);
// Sends the held tool `signal` and stops tracing it: the signal is handled as the write it
// was held after returns, before its next step.
void SignalAndLetGo(WriteTrace& trace, int signal);

}  // namespace e2e
