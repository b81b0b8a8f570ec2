// printer.cpp: the printer port's primitives on POSIX (printer_device.h): a character device,
// FIFO or regular file opened without waiting (never created in /dev), a parallel port's
// driver told not to wait, one byte written with poll, flock per printout, the spooler under
// /bin/sh in its own process group, and the failures classed by errno.
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer_device.h"
#include "platform/posix/errors.h"

namespace platform {

PrinterStatus PrinterStatusOfLines(int status) {
  if (status & LP_POUTPA) return PrinterStatus::OutOfPaper;
  if (!(status & LP_PSELECD)) return PrinterStatus::Timeout;
  if (!(status & LP_PERRORP)) return PrinterStatus::Fault;
  return PrinterStatus::Ok;
}

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr std::string_view kDeviceFolder = "/dev";
constexpr int kRetryStepMs = 10;      // retries where nothing can be waited for (see below)
constexpr int kLinkHopsLongest = 40;  // as the kernel's own limit for one path
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

int Fd(const PortDevice& device) { return static_cast<int>(device.handle); }
pid_t Pid(const PortDevice& device) { return static_cast<pid_t>(device.spooler); }

bool UsableKind(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISREG(mode); }

// SIGPIPE would end the tool when a spooler or a FIFO's reader goes away; ignored while the
// port is open, the write fails with EPIPE instead and is reported. Put back at the close.
struct sigaction sigpipe_before {};
bool sigpipe_ignored = false;

void IgnoreSigpipe(bool ignore) {
  if (ignore == sigpipe_ignored) return;
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  if (!ignore) sigaction(SIGPIPE, &sigpipe_before, nullptr);
  sigpipe_ignored = ignore && sigaction(SIGPIPE, &ignoring, &sigpipe_before) == 0;
}

// The spooler that runs, for a last-ditch end: set once it has started, and each part taken
// away before the port lets go of it, so that a signal's handler never touches a descriptor
// or process that is no longer the spooler's.
struct LastDitch {
  std::atomic<int> pid{-1};    // the spooler, leader of its group; -1: none runs
  std::atomic<int> input{-1};  // our end of its pipe, while open
  std::atomic<int> pidfd{-1};  // readable once it has ended, -1 without
  std::atomic<int64_t> wait_ms{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "read by a signal's handler");
LastDitch last_ditch;

// Whether the spooler `pid` ends within `ms`; asked through its pidfd where there is one, so
// that it is not reaped and its group's number stays its own. Async-signal-safe.
bool EndsWithin(int pid, int pidfd, int64_t ms) {
  const int64_t deadline = MonotonicMs() + ms;
  for (;;) {
    pollfd ended{pidfd, POLLIN, 0};
    int status = 0;
    if (pidfd >= 0 ? poll(&ended, 1, 0) > 0 : waitpid(pid, &status, WNOHANG) != 0) return true;
    const int left = MsUntil(deadline);
    if (left == 0) return false;
    poll(&ended, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? left : std::min(left, kRetryStepMs));
  }
}

// What an open ends in: SIGPIPE put back after a failure.
PrinterStatus Opened(PrinterStatus status) {
  if (status != PrinterStatus::Ok) IgnoreSigpipe(false);
  return status;
}

// In the spooler's child: a process group of its own (so that a spooler that outlives the
// timeout can be ended with all it started), its standard input the pipe, its standard
// output and error /dev/null so that nothing it says lands on the tool's screen or output;
// then the command runs under the shell with the signal state of a fresh process. Never
// returns.
[[noreturn]] void RunSpoolerCommand(const char* command, int input) {
  setpgid(0, 0);
  (void)(input == 0 ? fcntl(0, F_SETFD, 0) : dup2(input, 0));
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
  }
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);  // kernels without close_range
  }
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execl(kShell, "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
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

// Makes the missing file `path` names, for appending, where PlaceToCreate says; -1 with errno
// when it cannot be made.
int CreateFile(const std::string& path) {
  std::optional<std::string> place = PlaceToCreate(path);
  if (!place) {
    errno = ENOENT;  // a printer that is not there
    return -1;
  }
  // The resolved name itself: should a link appear there meanwhile, it is not followed.
  return open(place->c_str(), kOpenFlags | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
}

// Opens a device or FIFO as it is, or a regular file for appending (created when missing and
// `may_create`). Opening never waits: a FIFO without a reader fails at once with ENXIO. The
// port stays non-blocking; writes wait by poll with the timeout. What was opened decides,
// never an earlier look at the name, which may name something else by the time it is opened.
PrinterStatus OpenPath(const std::string& path, bool may_create, PortDevice& device, PortKind& kind) {
  struct stat info {};
  // Never open what cannot be a printer: opening some devices already does something.
  if (stat(path.c_str(), &info) == 0 && !UsableKind(info.st_mode)) return PrinterStatus::Unavailable;
  int fd = open(path.c_str(), kOpenFlags);
  if (fd < 0 && errno == ENOENT && may_create) fd = CreateFile(path);
  if (fd < 0) return PrinterStatusOfErrno(errno, PrinterStep::Open);
  if (fstat(fd, &info) != 0 || !UsableKind(info.st_mode) ||
      (S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND) != 0)) {
    close(fd);
    return PrinterStatus::Unavailable;
  }
  device = PortDevice{};
  device.handle = fd;
  kind = S_ISREG(info.st_mode) ? PortKind::File : S_ISFIFO(info.st_mode) ? PortKind::Fifo : PortKind::Device;
  int status = 0;
  if (S_ISCHR(info.st_mode) && ioctl(fd, LPGETSTATUS, &status) == 0) {
    // A parallel port: a write fails at once on an error line instead of waiting for the
    // printer to recover.
    device.parallel = true;
    int driver_flags = 0;
    device.abort_was_set = ioctl(fd, LPGETFLAGS, &driver_flags) == 0 && (driver_flags & LP_ABORT);
    ioctl(fd, LPABORT, 1);
  }
  return PrinterStatus::Ok;
}

// The class of a write that took nothing: by a parallel port's status lines first.
PrinterStatus FailedWrite(const PortDevice& device, int error) {
  int status = 0;
  if (device.parallel && ioctl(Fd(device), LPGETSTATUS, &status) == 0) {
    PrinterStatus by_status = PrinterStatusOfLines(status);
    if (by_status != PrinterStatus::Ok) return by_status;
  }
  return PrinterStatusOfErrno(error, PrinterStep::Write);
}

}  // namespace

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

const char* DefaultPrinterName() { return "/dev/lp0"; }

PrinterStatus OpenDevice(const std::string& name, bool may_create, PortDevice& device, PortKind& kind) {
  IgnoreSigpipe(true);
  return Opened(OpenPath(name, may_create, device, kind));
}

PrinterStatus StartSpooler(const std::string& command, int64_t last_wait_ms, PortDevice& device) {
  IgnoreSigpipe(true);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Opened(PrinterStatus::Unavailable);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return Opened(PrinterStatus::Unavailable);
  }
  if (pid == 0) RunSpoolerCommand(command.c_str(), fds[0]);
  setpgid(pid, pid);  // as the child does itself: whichever comes first
  close(fds[0]);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  device = PortDevice{};
  device.handle = fds[1];
  device.spooler = pid;
  device.watch = syscall(SYS_pidfd_open, pid, 0);  // -1 without pidfd_open
  last_ditch.wait_ms = last_wait_ms;
  last_ditch.input = fds[1];
  last_ditch.pidfd = static_cast<int>(device.watch);
  last_ditch.pid = pid;
  return PrinterStatus::Ok;
}

PrinterStatus WriteDeviceByte(PortDevice& device, uint8_t byte, int64_t deadline) {
  bool poll_said_ready = false;
  for (;;) {
    ssize_t n = write(Fd(device), &byte, 1);
    if (n == 1) return PrinterStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    // Nothing taken and nothing said is another device error.
    if (n == 0 || errno != EAGAIN) return FailedWrite(device, n < 0 ? errno : 0);
    if (deadline == kNoWait) return PrinterStatus::Busy;
    const int left = MsUntil(deadline);
    if (left == 0) return PrinterStatus::Timeout;
    // The parallel-port driver has no poll (it always reads as ready); nor has a device
    // whose poll said ready and whose write still would block: those are tried in steps.
    if (device.parallel || poll_said_ready) {
      SleepMs(std::min(left, kRetryStepMs));
    } else {
      pollfd writable{Fd(device), POLLOUT, 0};
      poll_said_ready = poll(&writable, 1, left) > 0;
    }
  }
}

bool StillNamed(const PortDevice& device, const std::string& name) {
  struct stat named {}, opened {};
  return stat(name.c_str(), &named) == 0 && fstat(Fd(device), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool TryLockPrintout(PortDevice& device) {
  for (;;) {
    if (flock(Fd(device), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK;
  }
}

void UnlockPrintout(PortDevice& device) { flock(Fd(device), LOCK_UN); }

SpoolerState AskSpooler(PortDevice& device) {
  int status = 0;
  pid_t got;
  while ((got = waitpid(Pid(device), &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0) return SpoolerState::Running;
  last_ditch.pid = -1;  // reaped: its number is no longer the spooler's
  // ECHILD: someone else reaped it (SIGCHLD ignored); it has ended, how is not known.
  if (got < 0) return SpoolerState::EndedWell;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SpoolerState::EndedWell : SpoolerState::Failed;
}

void AwaitSpoolerEnd(PortDevice& device, int ms) {
  if (device.watch < 0) {
    SleepMs(std::min(ms, kRetryStepMs));  // no pidfd: asked again in a moment
    return;
  }
  pollfd ended{static_cast<int>(device.watch), POLLIN, 0};
  poll(&ended, 1, ms);
}

void EndSpooler(PortDevice& device, bool forcibly) {
  const int sig = forcibly ? SIGKILL : SIGTERM;
  if (kill(-Pid(device), sig) != 0) kill(Pid(device), sig);
}

void CloseDevice(PortDevice& device) {
  if (device.parallel && !device.abort_was_set) ioctl(Fd(device), LPABORT, 0);
  int input = Fd(device);
  last_ditch.input.compare_exchange_strong(input, -1);
  close(Fd(device));  // lets go of a file's lock too
  device.handle = kNoDevice;
  IgnoreSigpipe(false);
}

void ReleaseSpooler(PortDevice& device) {
  last_ditch.pid = -1;
  last_ditch.pidfd = -1;
  if (device.watch >= 0) close(static_cast<int>(device.watch));
  device.watch = device.spooler = kNoDevice;
}

void EndSpoolerAtLastDitch() {
  const int pid = last_ditch.pid.exchange(-1);
  if (pid <= 0) return;
  // A second end meanwhile (the shell's SIGHUP after the terminal's) waits for this one.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  const int input = last_ditch.input.exchange(-1);
  if (input >= 0) close(input);  // the spooler reads what is left, then its input ends
  const int pidfd = last_ditch.pidfd;
  if (!EndsWithin(pid, pidfd, last_ditch.wait_ms)) {
    if (kill(-pid, SIGTERM) != 0) kill(pid, SIGTERM);
    EndsWithin(pid, pidfd, kStopGraceMs);
    if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);  // what is left: the run gets no other chance
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
