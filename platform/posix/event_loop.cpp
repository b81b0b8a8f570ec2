// event_loop.cpp: the poll behind every wait for keys, the pause timer and signals.
#include "platform/posix/event_loop.h"

#include <cerrno>
#include <poll.h>

namespace platform {

Readiness PollReady(int input_fd, int signal_fd, int timeout_ms) {
  pollfd fds[2] = {{input_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  Readiness ready;
  int n = poll(fds, 2, timeout_ms);
  if (n < 0) {
    if (errno == EINTR) ready.signal = true;  // a handler ran; its flag tells which
    return ready;
  }
  ready.input = (fds[0].revents & POLLIN) != 0;
  ready.hangup = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  ready.signal = (fds[1].revents & POLLIN) != 0;
  return ready;
}

}  // namespace platform
