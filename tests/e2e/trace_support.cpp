// trace_support.cpp: the tool traced system call by system call (ptrace) until a write of
// its has sent a marker, held right there, and a signal sent to it then.
#include "trace_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <chrono>

namespace e2e {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The `count` bytes at `address` in the stopped tracee `pid`.
std::string TraceeBytes(pid_t pid, uint64_t address, size_t count) {
  std::string bytes(count, '\0');
  iovec local{bytes.data(), count};
  iovec remote{reinterpret_cast<void*>(address), count};
  ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// A stop at a system call: a write's entry is noted; at its exit, what it wrote is added.
// Whether `marker` has now been written.
bool AtSyscallStop(WriteTrace& trace, std::string_view marker) {
  const pid_t pid = trace.run->pid;
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) return false;
  if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
    trace.in_write = info.entry.nr == SYS_write;
    trace.buffer = info.entry.args[1];
    return false;
  }
  if (info.op != PTRACE_SYSCALL_INFO_EXIT || !trace.in_write) return false;
  trace.in_write = false;
  if (info.exit.is_error || info.exit.rval <= 0) return false;
  trace.written += TraceeBytes(pid, trace.buffer, static_cast<size_t>(info.exit.rval));
  return trace.written.find(marker) != std::string::npos;
}

// Takes the tracee's next stop, waiting for it when `wait`. Whether it came; `signal` is the
// signal it stopped to receive (0 for any other stop). The tool's end is noted in the run.
bool TakeStop(WriteTrace& trace, bool wait, int& signal) {
  int status = 0;
  rusage usage{};
  signal = 0;
  if (wait4(trace.run->pid, &status, (wait ? 0 : WNOHANG) | __WALL, &usage) != trace.run->pid) return false;
  if (WIFEXITED(status) || WIFSIGNALED(status)) {
    TakeEnd(*trace.run, status, usage);
    return false;
  }
  trace.held = true;
  if (WSTOPSIG(status) != (SIGTRAP | 0x80) && status >> 16 == 0) signal = WSTOPSIG(status);
  return true;
}

// Lets the held tracee go on to its next system call, handing it the signal it stopped for.
void GoOn(WriteTrace& trace, int signal) {
  trace.held = false;
  ptrace(PTRACE_SYSCALL, trace.run->pid, nullptr, signal);
}

// Brings the running tracee to a stop, so that it is held.
void Hold(WriteTrace& trace) {
  if (trace.held || trace.run->reaped) return;
  ptrace(PTRACE_INTERRUPT, trace.run->pid, nullptr, nullptr);
  int signal = 0;
  while (!trace.run->reaped && TakeStop(trace, true, signal) && signal != 0) GoOn(trace, signal);
}

}  // namespace

bool StartTracing(PtyRun& run, WriteTrace& trace) {
  trace = WriteTrace{};
  trace.run = &run;
  if (ptrace(PTRACE_SEIZE, run.pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) return false;
  run.traced = true;
  Hold(trace);
  return true;
}

bool TraceUntilWritten(WriteTrace& trace, std::string_view marker, int timeout_ms) {
  PtyRun& run = *trace.run;
  const int64_t deadline = NowMs() + timeout_ms;
  if (trace.held) GoOn(trace, 0);
  while (!run.reaped && NowMs() < deadline) {
    int signal = 0;
    if (!TakeStop(trace, false, signal)) {
      Pump(run, 1);  // the tool may wait for us to read what it wrote
      continue;
    }
    if (signal == 0 && AtSyscallStop(trace, marker)) return true;
    GoOn(trace, signal);
  }
  Hold(trace);
  return false;
}

void SignalAndLetGo(WriteTrace& trace, int signal) {
  PtyRun& run = *trace.run;
  Hold(trace);
  if (!run.reaped) {
    kill(run.pid, signal);  // pending as the held write returns
    ptrace(PTRACE_DETACH, run.pid, nullptr, nullptr);
  }
  trace.held = false;
  run.traced = false;
}

}  // namespace e2e
