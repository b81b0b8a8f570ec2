// printer.cpp: the printer port on POSIX: what stands for the first parallel printer
// (the path in NESTMATE_PRINTER: a character device, a FIFO, a regular file, or "|command"
// for a spooler; else /dev/lp0), opened, written one byte at a time without ever waiting
// longer than the printer timeout, a file locked for each printout, its failures classed.

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/printer_port.h"

namespace platform {
namespace {

constexpr const char* kPrinterVariable = "NESTMATE_PRINTER";
constexpr const char* kTimeoutVariable = "NESTMATE_PRINTER_TIMEOUT";
constexpr const char* kDefaultPrinter = "/dev/lp0";
constexpr const char* kShell = "/bin/sh";
constexpr std::string_view kDeviceFolder = "/dev";
constexpr int64_t kStopGraceMs = 1000;  // a terminated spooler's time to end before SIGKILL
constexpr int kRetryStepMs = 10;        // retries where nothing can be waited for (see below)
constexpr int kLockStepLongestMs = 20;  // lock retries start at 1 ms and double up to this
constexpr int kLinkHopsLongest = 40;    // as the kernel's own limit for one path

enum class PortKind : uint8_t { Device, Fifo, File, Spooler };

// The open port; one for the whole run.
struct PrinterPort {
  int fd = -1;                  // the device, FIFO or file, or the spooler's pipe (all
                                //   non-blocking); -1 when closed
  PortKind kind = PortKind::Device;
  int64_t timeout_ms = kDefaultPrinterTimeoutMs;  // the longest wait, read at the open
  bool parallel = false;        // a parallel-port device: failed writes are classed by its status
  bool abort_was_set = false;   // the driver's abort-on-error flag as found, put back at close
  bool locked = false;          // a regular file: this printout's lock has been taken
  bool stuck = false;           // a wait ran out: the close waits no more
  pid_t spooler = -1;           // the spooler command's process (leader of its own process
                                //   group), or -1
  int spooler_pidfd = -1;       // readable once the spooler has ended; -1 without pidfd_open
  bool spooler_ended = false;   // reaped; spooler_status holds its wait status
  int spooler_status = 0;
  int64_t close_deadline = 0;   // when a spooler whose input was closed has had its time
  bool sigpipe_saved = false;   // old_sigpipe holds what to put back at close
  struct sigaction old_sigpipe {};
};
PrinterPort port;

struct ErrnoClass {
  int error;
  PrinterStatus status;
};

// The failure classes by errno, for opens and writes alike. An errno not named here is a
// printer that is not there when it comes from opening, and some other device error when
// it comes from a write. EIO is classed by a parallel port's status lines before this table;
// a write's EAGAIN is a wait (Busy), not a failure.
// errno          class
constexpr ErrnoClass kErrnoClasses[] = {
    {ENOENT,       PrinterStatus::Unavailable},  // the path cannot be opened
    {ENOTDIR,      PrinterStatus::Unavailable},
    {ELOOP,        PrinterStatus::Unavailable},
    {ENAMETOOLONG, PrinterStatus::Unavailable},
    {EISDIR,       PrinterStatus::Unavailable},  // a directory
    {ENXIO,        PrinterStatus::Unavailable},  // a FIFO without a reader, a device without its unit
    {ENODEV,       PrinterStatus::Unavailable},
    {ENOSPC,       PrinterStatus::OutOfPaper},   // the driver's paper-out
    {EAGAIN,       PrinterStatus::Timeout},      // not ready
    {ETIMEDOUT,    PrinterStatus::Timeout},
    {EBUSY,        PrinterStatus::Timeout},
    {EPIPE,        PrinterStatus::Fault},        // the spooler or the FIFO's reader went away
    {EROFS,        PrinterStatus::PermissionDenied},
    {EACCES,       PrinterStatus::PermissionDenied},
    {EPERM,        PrinterStatus::PermissionDenied},
};
static_assert(EWOULDBLOCK == EAGAIN);

enum class Step { Open, Write };

PrinterStatus ClassOfErrno(int error, Step step) {
  for (const ErrnoClass& entry : kErrnoClasses) {
    if (entry.error == error) return entry.status;
  }
  return step == Step::Open ? PrinterStatus::Unavailable : PrinterStatus::IoError;
}

// A parallel port's status lines say what its driver's EIO does not: off line or fault.
// Ok when they show nothing wrong.
PrinterStatus ClassOfPortStatus(int status) {
  if (status & LP_POUTPA) return PrinterStatus::OutOfPaper;
  if (!(status & LP_PSELECD)) return PrinterStatus::Timeout;
  if (!(status & LP_PERRORP)) return PrinterStatus::Fault;
  return PrinterStatus::Ok;
}

bool UsableKind(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISREG(mode); }

int64_t NowMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What is left of a wait until `deadline`, as poll takes it.
int MsUntil(int64_t deadline) { return static_cast<int>(std::clamp<int64_t>(deadline - NowMs(), 0, INT_MAX)); }

void SleepMs(int ms) { poll(nullptr, 0, ms); }

// A wait ran out: the printer is not ready, and nothing later waits for it again.
PrinterStatus TimedOut() {
  port.stuck = true;
  return PrinterStatus::Timeout;
}

// SIGPIPE would end the tool when a spooler or a FIFO's reader goes away; with it ignored
// the write fails with EPIPE instead and is reported.
void IgnoreSigpipe() {
  if (port.sigpipe_saved) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  port.sigpipe_saved = sigaction(SIGPIPE, &ignore, &port.old_sigpipe) == 0;
}

void RestoreSigpipe() {
  if (port.sigpipe_saved) sigaction(SIGPIPE, &port.old_sigpipe, nullptr);
  port.sigpipe_saved = false;
}

// In the spooler's child: a process group of its own (so that a spooler that outlives the
// timeout can be ended with all it started), its standard input the pipe, its standard
// output and error /dev/null so that nothing it says lands on the tool's screen or output;
// then the command runs under the shell with the signal state of a fresh process. Never
// returns.
[[noreturn]] void RunSpoolerCommand(const char* command, int input) {
  setpgid(0, 0);
  if (input == 0) {
    fcntl(0, F_SETFD, 0);
  } else {
    dup2(input, 0);
  }
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
  }
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);  // kernels without close_range
  }
  struct sigaction fresh {};
  fresh.sa_handler = SIG_DFL;
  sigemptyset(&fresh.sa_mask);
  sigaction(SIGPIPE, &fresh, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execl(kShell, "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

// Starts `command` with a pipe to its standard input; our end of it does not block.
PrinterStatus OpenSpooler(const char* command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return PrinterStatus::Unavailable;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return PrinterStatus::Unavailable;
  }
  if (pid == 0) RunSpoolerCommand(command, fds[0]);
  setpgid(pid, pid);  // as the child does itself: whichever comes first
  close(fds[0]);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  port.fd = fds[1];
  port.kind = PortKind::Spooler;
  port.spooler = pid;
  port.spooler_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return PrinterStatus::Ok;
}

// Whether the spooler has ended; reaps it without waiting.
bool SpoolerEnded() {
  if (port.spooler_ended) return true;
  pid_t got;
  while ((got = waitpid(port.spooler, &port.spooler_status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0) return false;
  // ECHILD: someone else reaped it (SIGCHLD ignored); it has ended, how is not known.
  if (got < 0) port.spooler_status = 0;
  port.spooler_ended = true;
  return true;
}

// An ended spooler's answer: Ok only for exit status 0.
PrinterStatus SpoolerResult() {
  int status = port.spooler_status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PrinterStatus::Ok : PrinterStatus::Fault;
}

// Waits until the spooler has ended or `deadline` has come; whether it ended.
bool AwaitSpooler(int64_t deadline) {
  while (!SpoolerEnded()) {
    int left = MsUntil(deadline);
    if (left == 0) return false;
    if (port.spooler_pidfd >= 0) {
      pollfd ended{port.spooler_pidfd, POLLIN, 0};
      poll(&ended, 1, left);
    } else {
      SleepMs(std::min(left, kRetryStepMs));  // no pidfd: ask again in a moment
    }
  }
  return true;
}

// Ends a spooler that outlived its time, and whatever it started: SIGTERM to its process
// group, then SIGKILL when it has not ended within the grace. One that does not even end then
// is left to the system.
void StopSpooler() {
  for (int sig : {SIGTERM, SIGKILL}) {
    if (SpoolerEnded()) return;
    if (kill(-port.spooler, sig) != 0) kill(port.spooler, sig);
    AwaitSpooler(NowMs() + kStopGraceMs);
  }
}

// Where opening `path` with O_CREAT would make the file: its last component's symbolic links
// followed to their final target, in its folder resolved. Nothing when that folder does not
// exist, when it resolves into /dev (a missing device node is a printer that is not there,
// never a file to make, however the path is spelt), or when the links go round.
std::optional<std::string> PlaceToCreate(std::string path) {
  for (int hops = 0;; ++hops) {
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n < 0) break;  // not a link: the name to make
    if (hops == kLinkHopsLongest || n == static_cast<ssize_t>(sizeof link)) return std::nullopt;
    std::string target(link, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved = real;
  free(real);
  if (resolved == kDeviceFolder || resolved.starts_with(std::string(kDeviceFolder) + "/")) return std::nullopt;
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

// Opens a device or FIFO as it is, or a regular file for appending (created when missing and
// `may_create`). Opening never waits: a FIFO without a reader fails at once with ENXIO. The
// port stays non-blocking; writes wait by poll with the timeout.
PrinterStatus OpenPath(const std::string& path, bool may_create) {
  struct stat info {};
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  std::string target = path;
  if (stat(path.c_str(), &info) == 0) {
    // Never open what cannot be a printer: opening some devices already does something.
    if (!UsableKind(info.st_mode)) return PrinterStatus::Unavailable;
    if (S_ISREG(info.st_mode)) flags |= O_APPEND;
  } else {
    if (errno != ENOENT || !may_create) return ClassOfErrno(errno, Step::Open);
    std::optional<std::string> place = PlaceToCreate(path);
    if (!place) return PrinterStatus::Unavailable;
    target = *place;
    // The resolved name itself: should a link appear there meanwhile, it is not followed.
    flags |= O_APPEND | O_CREAT | O_NOFOLLOW;
  }
  int fd = open(target.c_str(), flags, 0666);
  if (fd < 0) return ClassOfErrno(errno, Step::Open);
  if (fstat(fd, &info) != 0 || !UsableKind(info.st_mode)) {
    close(fd);
    return PrinterStatus::Unavailable;
  }
  port.fd = fd;
  port.kind = S_ISREG(info.st_mode) ? PortKind::File : S_ISFIFO(info.st_mode) ? PortKind::Fifo : PortKind::Device;
  int status = 0;
  if (S_ISCHR(info.st_mode) && ioctl(fd, LPGETSTATUS, &status) == 0) {
    // A parallel port: a write fails at once on an error line instead of waiting for the
    // printer to recover.
    port.parallel = true;
    int driver_flags = 0;
    port.abort_was_set = ioctl(fd, LPGETFLAGS, &driver_flags) == 0 && (driver_flags & LP_ABORT);
    ioctl(fd, LPABORT, 1);
  }
  return PrinterStatus::Ok;
}

// Takes a regular file's lock for the printout that begins. Other runs hold it only while
// they print, so it is tried again in short steps, at most the timeout. A file system without
// locks is written without one.
PrinterStatus LockFile(PrinterWait wait) {
  int64_t deadline = -1;
  int step_ms = 1;
  for (;;) {
    if (flock(port.fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) {
      port.locked = true;
      return PrinterStatus::Ok;
    }
    if (errno == EINTR) continue;
    if (wait == PrinterWait::No) return PrinterStatus::Busy;
    if (deadline < 0) deadline = NowMs() + port.timeout_ms;
    int left = MsUntil(deadline);
    if (left == 0) return TimedOut();
    SleepMs(std::min(left, step_ms));
    step_ms = std::min(step_ms * 2, kLockStepLongestMs);
  }
}

// Waits until the port can take a byte, at most `left_ms`; whether poll said it can.
bool AwaitWritable(int left_ms) {
  pollfd writable{port.fd, POLLOUT, 0};
  return poll(&writable, 1, left_ms) > 0;
}

// One write of one byte; waits (with UpToTimeout) while the port would block, at most the
// timeout from the first try.
PrinterStatus WriteOneByte(uint8_t byte, PrinterWait wait) {
  int64_t deadline = -1;
  bool poll_said_ready = false;
  for (;;) {
    ssize_t n = write(port.fd, &byte, 1);
    if (n == 1) return PrinterStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (wait == PrinterWait::No) return PrinterStatus::Busy;
      if (deadline < 0) deadline = NowMs() + port.timeout_ms;
      int left = MsUntil(deadline);
      if (left == 0) return TimedOut();
      // The parallel-port driver has no poll (it always reads as ready); nor has a device
      // whose poll said ready and whose write still would block: those are tried in steps.
      if (port.parallel || poll_said_ready) {
        SleepMs(std::min(left, kRetryStepMs));
      } else {
        poll_said_ready = AwaitWritable(left);
      }
      continue;
    }
    int error = n < 0 ? errno : 0;  // nothing taken and nothing said: another device error
    int status = 0;
    if (port.parallel && ioctl(port.fd, LPGETSTATUS, &status) == 0) {
      PrinterStatus by_status = ClassOfPortStatus(status);
      if (by_status != PrinterStatus::Ok) return by_status;
    }
    return ClassOfErrno(error, Step::Write);
  }
}

}  // namespace

PrinterStatus OpenPrinterPort() {
  if (port.fd >= 0) return PrinterStatus::Ok;
  const char* value = std::getenv(kPrinterVariable);
  bool from_variable = value != nullptr && *value != '\0';
  std::string path = from_variable ? value : kDefaultPrinter;
  port.timeout_ms = PrinterTimeoutMs(std::getenv(kTimeoutVariable));
  IgnoreSigpipe();
  PrinterStatus status;
  if (path.front() == '|') {
    status = OpenSpooler(path.c_str() + 1);
  } else {
    // The default device is never made; a path from the variable only outside /dev.
    status = OpenPath(path, from_variable);
  }
  if (status != PrinterStatus::Ok) RestoreSigpipe();
  return status;
}

PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait wait) {
  if (port.fd < 0) return PrinterStatus::Unavailable;
  // A spooler that has already failed is noticed at the next byte, without waiting for it.
  if (port.kind == PortKind::Spooler && SpoolerEnded() && SpoolerResult() != PrinterStatus::Ok) {
    return PrinterStatus::Fault;
  }
  if (port.kind == PortKind::File && !port.locked) {
    PrinterStatus locked = LockFile(wait);
    if (locked != PrinterStatus::Ok) return locked;
  }
  return WriteOneByte(byte, wait);
}

void EndPortPrintout() {
  if (port.fd < 0 || !port.locked) return;
  flock(port.fd, LOCK_UN);
  port.locked = false;
}

PrinterStatus ClosePrinterPort(PrinterWait wait) {
  if (port.fd >= 0) {
    if (port.parallel && !port.abort_was_set) ioctl(port.fd, LPABORT, 0);
    close(port.fd);  // lets go of a file's lock too
    port.fd = -1;
    port.close_deadline = NowMs() + port.timeout_ms;
  }
  PrinterStatus status = PrinterStatus::Ok;
  if (port.spooler > 0) {
    if (port.stuck) {
      StopSpooler();
      status = PrinterStatus::Timeout;
    } else if (!SpoolerEnded()) {
      if (wait == PrinterWait::No) return PrinterStatus::Busy;
      if (!AwaitSpooler(port.close_deadline)) {
        StopSpooler();
        status = PrinterStatus::Timeout;
      }
    }
    if (status == PrinterStatus::Ok) status = SpoolerResult();
  }
  if (port.spooler_pidfd >= 0) close(port.spooler_pidfd);
  RestoreSigpipe();
  port = PrinterPort{};
  return status;
}

}  // namespace platform
