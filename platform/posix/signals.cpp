// signals.cpp: the signal handlers, the self-pipe, and the prepared give-back for the
// ends that come by signal.
#include "platform/posix/signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/printer.h"
#include "platform/posix/terminal_modes.h"

namespace platform {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEventSignals[] = {SIGINT, SIGWINCH};
void OnStop(int sig);
void OnContinue(int sig);

// All the handlers touch, in static storage.
struct Emergency {
  volatile sig_atomic_t armed = 0;
  int fd = -1;        // where the reset bytes go
  int input_fd = -1;  // whose settings go back
  termios saved{};
  termios raw{};  // the settings the run uses, put back after a stop
  bool have_saved = false;
  char bytes[2][512] = {};
  size_t size[2] = {0, 0};
  volatile sig_atomic_t current = 0;  // which of the two buffers is complete
};
Emergency emergency;

volatile sig_atomic_t break_signal = 0;
volatile sig_atomic_t resize_signal = 0;
std::atomic<int> resumed{0};             // a Continued not yet taken
static_assert(std::atomic<int>::is_always_lock_free, "touched by a signal handler");
volatile sig_atomic_t holding = 0;       // the run holds a terminal: a SIGCONT takes it again
volatile sig_atomic_t stopped_here = 0;  // OnStop gave the terminal back before the stop
int pipe_fds[2] = {-1, -1};
bool installed = false;
struct sigaction old_actions[NSIG];

// Wakes the event loop through the self-pipe (async-signal-safe).
void Notify() {
  int saved_errno = errno;
  if (pipe_fds[1] >= 0) {
    char byte = 1;
    (void)!write(pipe_fds[1], &byte, 1);
  }
  errno = saved_errno;
}

// SIGINT and SIGWINCH: a flag and a wake-up, nothing else.
void OnEvent(int sig) {
  if (sig == SIGINT) break_signal = 1;
  if (sig == SIGWINCH) resize_signal = 1;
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

// A stop from outside (kill -TSTP): the terminal is given back while stopped; the SIGCONT
// that ends the stop takes it again (OnContinue, whose handler runs before the raise returns).
void OnStop(int sig) {
  int saved_errno = errno;
  const bool gave_back = emergency.armed;
  if (gave_back) stopped_here = 1;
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
    stopped_here = 1;
    OnContinue(SIGCONT);
  }
  errno = saved_errno;
}

// The run goes on, after a stop of any kind or none: a SIGSTOP cannot be caught, and while the
// tool was stopped the shell put its own settings on the terminal, so raw mode goes back on
// whatever came before, and the event loop is told to draw the screen anew.
void OnContinue(int) {
  int saved_errno = errno;
  if (holding) {
    if (emergency.have_saved) {
      while (tcsetattr(emergency.input_fd, TCSADRAIN, &emergency.raw) != 0 && errno == EINTR) {
      }
    }
    emergency.armed = 1;
    int how = static_cast<int>(stopped_here ? Continued::kGivenBack : Continued::kInPlace);
    resumed.store(std::max(resumed.load(), how));
    stopped_here = 0;
    Notify();
  }
  errno = saved_errno;
}

}  // namespace

void InstallSignalHandlers(int output_fd, int input_fd, const termios* saved) {
  if (installed) return;
  installed = true;
  if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  emergency.fd = output_fd;
  emergency.input_fd = input_fd;
  emergency.have_saved = saved != nullptr;
  if (saved) {
    emergency.saved = *saved;
    emergency.raw = RawModeOf(*saved);
  }
  emergency.size[0] = emergency.size[1] = 0;
  emergency.armed = output_fd >= 0;
  holding = output_fd >= 0;
  stopped_here = 0;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEvent;
  action.sa_flags = SA_RESTART;
  for (int sig : kEventSignals) sigaction(sig, &action, &old_actions[sig]);
  action.sa_handler = OnEnding;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kEndingSignals) sigaction(sig, &action, &old_actions[sig]);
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
  if (!installed) return;
  installed = false;
  for (int sig : kEventSignals) sigaction(sig, &old_actions[sig], nullptr);
  for (int sig : kEndingSignals) sigaction(sig, &old_actions[sig], nullptr);
  sigaction(SIGPIPE, &old_actions[SIGPIPE], nullptr);
  sigaction(SIGTSTP, &old_actions[SIGTSTP], nullptr);
  sigaction(SIGCONT, &old_actions[SIGCONT], nullptr);
  DrainSignalPipe();
}

int SignalPipeFd() { return pipe_fds[0]; }

void DrainSignalPipe() {
  char buffer[64];
  while (pipe_fds[0] >= 0 && read(pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeBreakSignal() {
  if (!break_signal) return false;
  break_signal = 0;
  return true;
}

Continued TakeResumeSignal() {
  return static_cast<Continued>(resumed.exchange(static_cast<int>(Continued::kNo)));
}

bool TakeResizeSignal() {
  if (!resize_signal) return false;
  resize_signal = 0;
  return true;
}

void SetEmergencyReset(std::string_view bytes) {
  // Written into the buffer not in use, then switched to: a handler sees one whole set.
  int next = 1 - emergency.current;
  // CAN first: it ends any escape sequence that a cut-off frame left open.
  size_t n = std::min(bytes.size(), sizeof emergency.bytes[0] - 1);
  emergency.bytes[next][0] = '\x18';
  std::memcpy(emergency.bytes[next] + 1, bytes.data(), n);
  emergency.size[next] = n + 1;
  emergency.current = next;
}

void EmergencyGiveBack() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  int which = emergency.current;
  size_t done = 0;
  while (done < emergency.size[which]) {
    ssize_t n = write(emergency.fd, emergency.bytes[which] + done, emergency.size[which] - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (emergency.have_saved) RestoreMode(emergency.input_fd, emergency.saved);
}

void DisarmEmergencyGiveBack() {
  holding = 0;  // first: a SIGCONT from now on leaves the terminal as the give-back puts it
  emergency.armed = 0;
}

}  // namespace platform
