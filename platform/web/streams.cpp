// streams.cpp: the standard streams' primitives of the web machine, under what every machine
// shares of them (platform/standard_streams.h): node's descriptors written whole, a refusal
// classed by errno, a stream that was closed at start told from the /dev/null node puts in
// its place, and a reader that has gone ending the run quietly, as a broken pipe ends a filter
// where there are no signals (node ignores SIGPIPE).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/web/host.h"

namespace platform {
namespace {

constexpr int kGoneReaderStatus = 255;

// Whether node found standard stream `which` closed at its start: it then opens /dev/null in
// its place, for reading and writing, as no redirection of a shell opens it. The kernel's
// record of the descriptor says so (where there is one: Linux).
bool NodeStandIn(int which) {
  const std::string record = "/proc/self/fdinfo/" + std::to_string(which);
  FILE* info = std::fopen(record.c_str(), "r");
  if (info == nullptr) return false;
  char line[128];
  unsigned flags = 0;
  bool read_write = false;
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::sscanf(line, "flags: %o", &flags) == 1) read_write = (flags & O_ACCMODE) == O_RDWR;
  }
  std::fclose(info);
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(which);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return read_write && n > 0 && std::string(target, static_cast<size_t>(n)) == "/dev/null";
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
