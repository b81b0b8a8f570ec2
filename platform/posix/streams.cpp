// streams.cpp: closed standard descriptors held by /dev/null and remembered, whole
// writes, and redirected standard output buffered, flushed, and its refusal ending the run.
#include "platform/posix/streams.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/printer.h"

namespace platform {
namespace {

constexpr size_t kOutputBufferLimit = 4096;

bool closed_at_start[3] = {false, false, false};
std::string output_buffer;  // standard output when it is not the console
int output_error = 0;       // why standard output refused the run's bytes; 0 while it takes them

// A descriptor that stands in for a closed one: /dev/null reads as the end and takes writes;
// where there is none, the root directory, which reads as an error and cannot be written.
int OpenPlaceholder() {
  int fd = open("/dev/null", O_RDWR | O_NOCTTY);
  if (fd < 0) fd = open("/", O_RDONLY | O_DIRECTORY);
  return fd;
}

// Standard output refused the run's bytes: the run ends as a failure, the terminal given back
// and the spooler ended first. A reader that has gone ends it by SIGPIPE, quietly, as it ends
// any filter in a pipeline, unless the run was started with SIGPIPE ignored; then, and for
// every other refusal, one line on standard error tells why, and the status is 255.
[[noreturn]] void EndOnOutputError() {
  GiveBackConsole();  // also puts back the SIGPIPE disposition found at start
  EndSpoolerAtLastDitch();
  if (output_error == EPIPE) raise(SIGPIPE);
  std::string line = "nestmate: write error on standard output: ";
  line += std::strerror(output_error);
  line += '\n';
  (void)!write(2, line.data(), line.size());
  _exit(255);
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

bool DrainOutputBuffer() {
  if (output_error == 0 && !output_buffer.empty()) {
    if (StandardStreamClosed(1)) {
      output_error = EBADF;  // what a write to the closed descriptor would have met
    } else if (!WriteAll(1, output_buffer.data(), output_buffer.size())) {
      output_error = errno;
    }
  }
  output_buffer.clear();
  return output_error == 0;
}

void WriteOutput(const uint8_t* bytes, size_t count) {
  output_buffer.append(reinterpret_cast<const char*>(bytes), count);
  if (output_buffer.size() >= kOutputBufferLimit) FlushOutput();
}

void FlushOutput() {
  if (!DrainOutputBuffer()) EndOnOutputError();
}

void WriteOutputNow(const char* bytes, size_t count) { (void)!write(1, bytes, count); }

}  // namespace platform
