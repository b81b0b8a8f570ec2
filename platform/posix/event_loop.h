// event_loop.h: the one wait of the tool: poll on the keyboard, the signal pipe and a
// timeout.
#pragma once

namespace platform {

struct Readiness {
  bool input = false;   // the keyboard has bytes
  bool signal = false;  // a signal came (the self-pipe is readable)
  bool hangup = false;  // the keyboard's terminal is gone
};

// Waits until the keyboard (`input_fd`, or -1 for none) or the signal pipe is ready, or
// `timeout_ms` passed (-1: no timeout). Nothing spins: an idle wait costs no CPU.
Readiness PollReady(int input_fd, int signal_fd, int timeout_ms);

}  // namespace platform
