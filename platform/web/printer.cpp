// printer.cpp: the printer port of the web machine. In a page, its printer panel, which takes
// every byte and never fails. Under node, the file that NESTMATE_PRINTER names (else the
// terminal tool's /dev/lp0), created when missing and appended to; a device, a FIFO or a
// spooler (|command) cannot be had there, and is a printer that is not there.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/web/host.h"

namespace platform {
namespace {

constexpr const char* kPrinterVariable = "NESTMATE_PRINTER";
constexpr const char* kDefaultPrinter = "/dev/lp0";

struct WebPrinter {
  bool open = false;
  bool page = false;  // the page's panel; else the file `fd`
  int fd = -1;
};
WebPrinter port;

// The class of a refused open of the printer file.
PrinterStatus ClassOfOpenError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return PrinterStatus::PermissionDenied;
    default: return PrinterStatus::Unavailable;
  }
}

// Opens the file `path` for appending, created when missing; anything but a regular file,
// and any name in /dev, is a printer that is not there.
PrinterStatus OpenFile(const std::string& path) {
  if (path.empty() || path.starts_with('|') || path.starts_with("/dev/")) return PrinterStatus::Unavailable;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return PrinterStatus::Unavailable;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return ClassOfOpenError(errno);
  port.fd = fd;
  return PrinterStatus::Ok;
}

}  // namespace

PrinterStatus OpenPrinterPort() {
  if (port.open) return PrinterStatus::Ok;
  port = WebPrinter{};
  port.page = web::HostHasPage();
  if (!port.page) {
    const char* named = std::getenv(kPrinterVariable);
    const PrinterStatus status = OpenFile(named != nullptr && *named != '\0' ? named : kDefaultPrinter);
    if (status != PrinterStatus::Ok) return status;
  }
  port.open = true;
  return PrinterStatus::Ok;
}

PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait) {
  if (!port.open) return PrinterStatus::Unavailable;
  if (port.page) {
    web::HostPrint(byte);
    return PrinterStatus::Ok;
  }
  for (;;) {
    const ssize_t n = write(port.fd, &byte, 1);
    if (n == 1) return PrinterStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == ENOSPC ? PrinterStatus::OutOfPaper : PrinterStatus::IoError;
  }
}

void EndPortPrintout() {}

PrinterStatus ClosePrinterPort(PrinterWait) {
  if (port.fd >= 0) close(port.fd);
  port = WebPrinter{};
  return PrinterStatus::Ok;
}

}  // namespace platform
