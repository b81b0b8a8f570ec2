// signals.h: the signals that stand for PC events (SIGINT for Ctrl+Break, SIGWINCH
// for a size change), reported through a self-pipe, and the ones that end the run with the
// terminal given back first (every signal whose default action ends the process, SIGTERM,
// SIGHUP, SIGQUIT and the crashes among them; SIGPIPE and SIGXFSZ make the write fail
// instead); a stop (SIGTSTP) gives the terminal back until the run continues, and every
// continue (SIGCONT) takes it again.
#pragma once

#include <atomic>
#include <csignal>
#include <termios.h>

namespace platform {

// All the handlers touch, in static storage (one for the process, in signals.cpp).
struct Signals {
  volatile sig_atomic_t break_signal = 0;
  volatile sig_atomic_t resize_signal = 0;
  std::atomic<int> resumed{0};             // a Continued not yet taken
  volatile sig_atomic_t stopped_here = 0;  // OnStop gave the terminal back before the stop
  int input_fd = -1;                       // whose settings a continue puts back
  volatile sig_atomic_t have_raw = 0;
  termios raw{};                           //   and the settings the run uses there
  int pipe_fds[2] = {-1, -1};              // the self-pipe, kept for the whole process
  bool installed = false;
  struct sigaction old_actions[NSIG];      // the dispositions found at install
};
static_assert(std::atomic<int>::is_always_lock_free, "touched by a signal handler");

// Installs the handlers. The ending handlers give the terminal back by the emergency
// give-back (platform/console.h) first; a continue takes it again while the run holds it.
void InstallSignalHandlers();
// The settings a continue puts back on the keyboard's terminal `input_fd` while the run
// holds it: the run's raw ones, or none (nullptr).
void KeepRawSettings(int input_fd, const termios* raw);
// Puts the dispositions found at install back.
void RemoveSignalHandlers();
// The read end of the self-pipe: readable when a SIGINT or SIGWINCH came.
int SignalPipeFd();
// Empties the self-pipe.
void DrainSignalPipe();
// Whether a SIGINT came since last asked (also one that came while nobody waited).
bool TakeBreakSignal();
// How the run went on after a stop: the terminal is in raw mode again by then, and the screen
// and the keyboard flags are to be sent anew.
enum class Continued {
  kNo,         // no SIGCONT since last asked
  kInPlace,    // after a stop the tool could not see (SIGSTOP, a stop for terminal access), or
               //   a SIGCONT without a stop: what the run sent may still stand, or the shell
               //   may have reset the terminal meanwhile
  kGivenBack,  // after its own stop (SIGTSTP), which gave the terminal back first
};
// How the run continued since last asked; kGivenBack wins over kInPlace when both came.
Continued TakeResumeSignal();
// Whether a SIGWINCH came since last asked.
bool TakeResizeSignal();

}  // namespace platform
