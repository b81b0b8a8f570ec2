// streams.cpp: the standard streams' primitives of the web machine, under what every machine
// shares of them (platform/standard_streams.h): node's descriptors written whole, a refusal
// classed by errno, a stream that was closed at start told from the /dev/null node puts in
// its place, and a reader that has gone ending the run quietly, as a broken pipe ends a filter
// where there are no signals (node ignores SIGPIPE).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/web/host.h"

namespace platform {
namespace {

constexpr int kGoneReaderStatus = 255;

// The whole of the small system file `path` (up to `size` - 1 bytes, 0-terminated); false
// when it cannot be read.
bool ReadSmallFile(const char* path, char* text, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, text, size - 1);
  close(fd);
  text[n > 0 ? n : 0] = '\0';
  return n > 0;
}

// Whether node found standard stream `which` closed at its start: it then opens /dev/null in
// its place, for reading and writing, as no redirection of a shell opens it. The kernel's
// record of the descriptor says so (where there is one: Linux).
bool NodeStandIn(int which) {
  char path[32], info[256], target[16] = {};
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", which);
  if (!ReadSmallFile(path, info, sizeof info)) return false;
  const char* flags = std::strstr(info, "flags:");
  if (flags == nullptr || (std::strtoul(flags + 6, nullptr, 8) & O_ACCMODE) != O_RDWR) return false;
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", which);
  const ssize_t n = readlink(path, target, sizeof target - 1);
  return n == 9 && std::memcmp(target, "/dev/null", 9) == 0;
}

}  // namespace

bool HoldStandardStream(int which) { return !web::HostHasPage() && NodeStandIn(which); }

OutputRefusal WriteStandardOutput(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      const int error = n < 0 ? errno : EIO;
      return {true, error == EPIPE, std::strerror(error)};
    }
  }
  return {};
}

void WriteStandardError(std::string_view line) { (void)!write(2, line.data(), line.size()); }

void EndForGoneReader() { ExitNow(kGoneReaderStatus); }

void WriteOutputNow(const char* bytes, size_t count) { (void)!write(1, bytes, count); }

}  // namespace platform
