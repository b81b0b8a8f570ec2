// signals.cpp: the signal handlers and the self-pipe; the ends that come by signal (every
// signal whose default is to end the process) give the terminal back by the emergency
// give-back prepared beforehand (platform/console.h).
#include "platform/posix/signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/printer_device.h"

namespace platform {
namespace {

// Every signal whose default action ends the process (signal(7)'s Term and Core), the
// real-time ones aside (EndingSignals adds them): the ends that give the terminal back. Not
// here: SIGKILL, which nothing can catch; SIGINT, the break; SIGPIPE and SIGXFSZ, which make
// the write that met them fail instead (the reader gone, the file-size limit reached).
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
    SIGPWR,  SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS,
};
// The signals of a fault of the process's own, which the system (or abort) ends it with even
// where they are ignored: caught whatever was found, so that a crash still gives back.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kEventSignals[] = {SIGINT, SIGWINCH};
void OnStop(int sig);
void OnContinue(int sig);

Signals signals;

// Wakes the event loop through the self-pipe (async-signal-safe).
void Notify() {
  int saved_errno = errno;
  if (signals.pipe_fds[1] >= 0) {
    char byte = 1;
    (void)!write(signals.pipe_fds[1], &byte, 1);
  }
  errno = saved_errno;
}

// SIGINT and SIGWINCH: a flag and a wake-up, nothing else.
void OnEvent(int sig) {
  if (sig == SIGINT) signals.break_signal = 1;
  if (sig == SIGWINCH) signals.resize_signal = 1;
  Notify();
}

// Gives the terminal back, ends the spooler as the port's close would, and ends the run the
// way the signal would have ended it.
void OnEnding(int sig) {
  EmergencyGiveBack();
  EndSpoolerAtLastDitch();
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGXFSZ: nothing, so that the write past the file-size limit fails (EFBIG) and is reported
// as any refused write is. Caught rather than ignored, so that a spooler starts with the
// system's own disposition.
void OnFileTooLarge(int) {}

// A stop from outside (kill -TSTP): the terminal is given back while stopped; the SIGCONT
// that ends the stop takes it again (OnContinue, whose handler runs before the raise returns).
void OnStop(int sig) {
  int saved_errno = errno;
  const bool gave_back = EmergencyArmed();
  if (gave_back) signals.stopped_here = 1;
  EmergencyGiveBack();
  signal(sig, SIG_DFL);
  raise(sig);  // stops here until SIGCONT
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  action.sa_flags = SA_NODEFER;  // so that the raise above stops at once
  sigaction(SIGTSTP, &action, nullptr);
  // The terminal is taken again now, whatever happened meanwhile: in a process group that no
  // shell controls the kernel drops the stop, and a SIGCONT that came while the give-back was
  // still under way ran OnContinue before the give-back put the shell's settings back.
  if (gave_back) {
    signals.stopped_here = 1;
    OnContinue(SIGCONT);
  }
  errno = saved_errno;
}

// The run goes on, after a stop of any kind or none: a SIGSTOP cannot be caught, and while the
// tool was stopped the shell put its own settings on the terminal, so raw mode goes back on
// whatever came before, and the event loop is told to draw the screen anew.
void OnContinue(int) {
  int saved_errno = errno;
  if (ConsoleHeld()) {
    if (signals.have_raw) {
      while (tcsetattr(signals.input_fd, TCSADRAIN, &signals.raw) != 0 && errno == EINTR) {
      }
    }
    ArmEmergencyGiveBack();
    int how = static_cast<int>(signals.stopped_here ? Continued::kGivenBack : Continued::kInPlace);
    signals.resumed.store(std::max(signals.resumed.load(), how));
    signals.stopped_here = 0;
    Notify();
  }
  errno = saved_errno;
}

// The signals that end the run with the terminal given back: the list above and the
// real-time ones, whose default action ends the process too. Their number.
int EndingSignals(int (&ending)[NSIG]) {
  int count = 0;
  for (int sig : kEndingSignals) ending[count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && count < NSIG; ++sig) ending[count++] = sig;
  return count;
}

bool IsFault(int sig) { return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), sig) != std::end(kFaultSignals); }

// Gives `sig` to OnEnding, keeping what was found for the give-back; one found ignored stays
// ignored (a nohup'd run outlives its hangup), a fault's excepted.
void CatchEnding(int sig, struct sigaction& found) {
  sigaction(sig, nullptr, &found);
  if (found.sa_handler == SIG_IGN && !(found.sa_flags & SA_SIGINFO) && !IsFault(sig)) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEnding;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (signals.installed) return;
  signals.installed = true;
  int* pipe_fds = signals.pipe_fds;
  if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  signals.stopped_here = 0;
  struct sigaction* old_actions = signals.old_actions;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEvent;
  action.sa_flags = SA_RESTART;
  for (int sig : kEventSignals) sigaction(sig, &action, &old_actions[sig]);
  int ending[NSIG];
  for (int i = 0, n = EndingSignals(ending); i < n; ++i) CatchEnding(ending[i], old_actions[ending[i]]);
  action.sa_handler = OnFileTooLarge;
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, &old_actions[SIGXFSZ]);
  action.sa_handler = OnStop;
  action.sa_flags = SA_NODEFER;
  sigaction(SIGTSTP, &action, &old_actions[SIGTSTP]);
  action.sa_handler = OnContinue;
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, &old_actions[SIGCONT]);
  action.sa_handler = SIG_IGN;
  action.sa_flags = 0;
  sigaction(SIGPIPE, &action, &old_actions[SIGPIPE]);
}

void RemoveSignalHandlers() {
  if (!signals.installed) return;
  signals.installed = false;
  const struct sigaction* old_actions = signals.old_actions;
  for (int sig : kEventSignals) sigaction(sig, &old_actions[sig], nullptr);
  int ending[NSIG];
  for (int i = 0, n = EndingSignals(ending); i < n; ++i) sigaction(ending[i], &old_actions[ending[i]], nullptr);
  sigaction(SIGXFSZ, &old_actions[SIGXFSZ], nullptr);
  sigaction(SIGPIPE, &old_actions[SIGPIPE], nullptr);
  sigaction(SIGTSTP, &old_actions[SIGTSTP], nullptr);
  sigaction(SIGCONT, &old_actions[SIGCONT], nullptr);
  DrainSignalPipe();
}

void KeepRawSettings(int input_fd, const termios* raw) {
  signals.have_raw = 0;  // first: a continue meanwhile sees no half-written settings
  signals.input_fd = input_fd;
  if (raw != nullptr) signals.raw = *raw;
  signals.have_raw = raw != nullptr;
}

int SignalPipeFd() { return signals.pipe_fds[0]; }

void DrainSignalPipe() {
  char buffer[64];
  while (signals.pipe_fds[0] >= 0 && read(signals.pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeBreakSignal() {
  if (!signals.break_signal) return false;
  signals.break_signal = 0;
  return true;
}

Continued TakeResumeSignal() {
  return static_cast<Continued>(signals.resumed.exchange(static_cast<int>(Continued::kNo)));
}

bool TakeResizeSignal() {
  if (!signals.resize_signal) return false;
  signals.resize_signal = 0;
  return true;
}

}  // namespace platform
