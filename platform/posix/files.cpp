// files.cpp: the data file on POSIX: opened without waiting on a device, a FIFO given a
// few seconds for its writer, read in blocks, and the file system's refusals classed.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/errors.h"

namespace platform {
namespace {

// How long a FIFO may stay without a writer before its drive counts as not ready. A writer
// started alongside the tool (the other end of a pipeline) opens well within it.
constexpr int kWriterWaitMs = 3000;

// Whether a writer has the FIFO `fd` open, or has had it, waiting up to kWriterWaitMs for
// one to appear. The wait ends early when bytes come or a writer leaves; bytes the last look
// brings go into `first`.
bool WriterCame(int fd, uint8_t* first, size_t size, size_t& got) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriterWaitMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(std::max<decltype(left)>(0, left)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) break;
  }
  // Nothing came in time. With no writer a read gives the end at once; a writer that holds
  // the FIFO open without writing yet makes it refuse to wait instead.
  const ssize_t n = read(fd, first, size);
  if (n > 0) got = static_cast<size_t>(n);
  return n != 0;
}

}  // namespace

FileStatus OpenDataFile(std::string_view name, FileHandle& handle, uint8_t* first, size_t size, size_t& got) {
  got = 0;
  const std::string path(name);
  int fd;
  // Without waiting: neither a FIFO without a writer nor a device that is not ready may
  // hold the open up.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileStatusOfErrno(errno);
  struct stat facts;
  const bool known = fstat(fd, &facts) == 0;
  // A directory opens here but is no file to read: refused at the open, as a name is.
  if (known && S_ISDIR(facts.st_mode)) {
    close(fd);
    return FileStatusOfErrno(EISDIR);
  }
  if (known && S_ISFIFO(facts.st_mode) && !WriterCame(fd, first, size, got)) {
    close(fd);
    return FileStatus::NotReady;
  }
  // From here reads wait for their bytes: a writer that holds a FIFO open is a slow disk.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle = fd;
  return FileStatus::Ok;
}

FileStatus ReadDataFile(FileHandle handle, uint8_t* bytes, size_t size, size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = read(static_cast<int>(handle), bytes, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FileStatusOfErrno(errno);
  got = static_cast<size_t>(n);
  return FileStatus::Ok;
}

void CloseDataFile(FileHandle handle) {
  if (handle != kNoFile) close(static_cast<int>(handle));
}

}  // namespace platform
