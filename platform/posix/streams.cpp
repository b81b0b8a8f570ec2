// streams.cpp: the standard streams' primitives on POSIX: a closed standard descriptor held
// by /dev/null, whole writes to a descriptor, standard output's refusal classed by errno, and
// SIGPIPE's own end for a reader that has gone.
#include "platform/posix/streams.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/standard_streams.h"

namespace platform {
namespace {

// A descriptor that stands in for a closed one: /dev/null reads as the end and takes writes;
// where there is none, the root directory, which reads as an error and cannot be written.
int OpenPlaceholder() {
  int fd = open("/dev/null", O_RDWR | O_NOCTTY);
  if (fd < 0) fd = open("/", O_RDONLY | O_DIRECTORY);
  return fd;
}

}  // namespace

bool HoldStandardStream(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is this one, as every lower one is open by now.
  int held = OpenPlaceholder();
  if (held >= 0 && held != fd) {
    dup2(held, fd);
    close(held);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, -1);  // the reader's pace, as a blocking write has it
    } else if (n < 0 && errno != EINTR) {
      return false;
    } else if (n == 0) {
      errno = EIO;
      return false;
    }
  }
  return true;
}

OutputRefusal WriteStandardOutput(std::string_view bytes) {
  if (WriteAll(1, bytes.data(), bytes.size())) return {};
  const int error = errno;
  return {true, error == EPIPE, std::strerror(error)};
}

void WriteStandardError(std::string_view line) { (void)!write(2, line.data(), line.size()); }

void EndForGoneReader() { raise(SIGPIPE); }

void WriteOutputNow(const char* bytes, size_t count) { (void)!write(1, bytes, count); }

}  // namespace platform
