// printer_port.cpp: opening what stands for the first parallel printer (a device, a FIFO, a
// file, or a spooler command's pipe), writing it one byte at a time, classing its failures.
#include "platform/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr const char* kPrinterVariable = "NESTMATE_PRINTER";
constexpr const char* kDefaultPrinter = "/dev/lp0";
constexpr const char* kShell = "/bin/sh";
constexpr std::string_view kDeviceFolder = "/dev/";

// The open port; one for the whole run.
struct PrinterPort {
  int fd = -1;                  // the device, FIFO or file, or the spooler's pipe; -1 when closed
  pid_t spooler = -1;           // the spooler command's process, or -1
  bool parallel = false;        // a parallel-port device: failed writes are classed by its status
  bool abort_was_set = false;   // the driver's abort-on-error flag as found, put back at close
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
// it comes from a write. EIO is classed by a parallel port's status lines before this table.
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

// In the spooler's child: its standard input is the pipe, its standard output and error go
// to /dev/null so that nothing it says lands on the tool's screen or output; then the
// command runs under the shell with the signal state of a fresh process. Never returns.
[[noreturn]] void RunSpoolerCommand(const char* command, int input) {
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

// Starts `command` with a pipe to its standard input.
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
  close(fds[0]);
  port.fd = fds[1];
  port.spooler = pid;
  return PrinterStatus::Ok;
}

// Opens a device or FIFO as it is, or a regular file for appending (created when missing and
// `may_create`). Opening never waits: a FIFO without a reader fails at once with ENXIO.
PrinterStatus OpenPath(const std::string& path, bool may_create) {
  struct stat info {};
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (stat(path.c_str(), &info) == 0) {
    // Never open what cannot be a printer: opening some devices already does something.
    if (!UsableKind(info.st_mode)) return PrinterStatus::Unavailable;
    if (S_ISREG(info.st_mode)) flags |= O_APPEND;
  } else {
    if (errno != ENOENT || !may_create) return ClassOfErrno(errno, Step::Open);
    flags |= O_APPEND | O_CREAT;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return ClassOfErrno(errno, Step::Open);
  if (fstat(fd, &info) != 0 || !UsableKind(info.st_mode)) {
    close(fd);
    return PrinterStatus::Unavailable;
  }
  // From here the tool blocks while the device takes a byte.
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  port.fd = fd;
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

}  // namespace

PrinterStatus OpenPrinterPort() {
  if (port.fd >= 0) return PrinterStatus::Ok;
  const char* value = std::getenv(kPrinterVariable);
  bool from_variable = value != nullptr && *value != '\0';
  std::string path = from_variable ? value : kDefaultPrinter;
  IgnoreSigpipe();
  PrinterStatus status;
  if (path.front() == '|') {
    status = OpenSpooler(path.c_str() + 1);
  } else {
    // A device node that is missing is a printer that is not there, never a file to make.
    bool may_create = from_variable && !path.starts_with(kDeviceFolder);
    status = OpenPath(path, may_create);
  }
  if (status != PrinterStatus::Ok) RestoreSigpipe();
  return status;
}

PrinterStatus WritePrinterByte(uint8_t byte) {
  if (port.fd < 0) return PrinterStatus::Unavailable;
  for (;;) {
    ssize_t n = write(port.fd, &byte, 1);
    if (n == 1) return PrinterStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    int error = n < 0 ? errno : 0;  // nothing taken and nothing said: another device error
    int status = 0;
    if (port.parallel && ioctl(port.fd, LPGETSTATUS, &status) == 0) {
      PrinterStatus by_status = ClassOfPortStatus(status);
      if (by_status != PrinterStatus::Ok) return by_status;
    }
    return ClassOfErrno(error, Step::Write);
  }
}

void ClosePrinterPort() {
  if (port.fd >= 0) {
    if (port.parallel && !port.abort_was_set) ioctl(port.fd, LPABORT, 0);
    close(port.fd);
  }
  if (port.spooler > 0) {
    while (waitpid(port.spooler, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  RestoreSigpipe();
  port = PrinterPort{};
}

}  // namespace platform
