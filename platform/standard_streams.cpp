// standard_streams.cpp: closed standard descriptors held by /dev/null and remembered.
#include "platform/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

bool closed_at_start[3] = {false, false, false};

// A descriptor that stands in for a closed one: /dev/null reads as the end and takes writes;
// where there is none, the root directory, which reads as an error and cannot be written.
int OpenPlaceholder() {
  int fd = open("/dev/null", O_RDWR | O_NOCTTY);
  if (fd < 0) fd = open("/", O_RDONLY | O_DIRECTORY);
  return fd;
}

}  // namespace

void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free descriptor is this one, as every lower one is open by now.
    int held = OpenPlaceholder();
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

bool StandardStreamClosed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

}  // namespace platform
