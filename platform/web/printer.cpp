// printer.cpp: the web machine's printer primitives, under the port's policy that every machine
// shares (printer_port.h). In a page, its printer panel: one device that takes every byte and
// never fails, whatever the name. Under node, a regular file, created when missing and
// appended to; a device, a FIFO or a spooler cannot be had there, and is a printer that is not
// there. Node has no file locks to give, so a printout's lock counts as taken.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errors.h"
#include "platform/printer_device.h"
#include "platform/web/host.h"

namespace platform {
namespace {

// The page's panel as a handle: no descriptor is ever this.
constexpr DeviceHandle kPagePanel = INT_MAX;
constexpr std::string_view kDeviceFolder = "/dev";

bool IsPanel(const PortDevice& device) { return device.handle == kPagePanel; }

// Whether a file made under `name` would land among the devices, however the name is spelt.
bool AmongDevices(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return false;  // the open then says why
  const std::string_view real = resolved;
  return real == kDeviceFolder || real.starts_with(std::string(kDeviceFolder) + "/");
}

}  // namespace

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

const char* DefaultPrinterName() { return "/dev/lp0"; }  // the terminal tool's

PrinterStatus OpenDevice(const std::string& name, bool may_create, PortDevice& device, PortKind& kind) {
  kind = PortKind::Device;
  if (web::HostHasPage()) {
    device.handle = kPagePanel;
    return PrinterStatus::Ok;
  }
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return PrinterStatus::Unavailable;
  } else if (errno != ENOENT || !may_create || AmongDevices(name)) {
    return PrinterStatus::Unavailable;
  }
  const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return PrinterStatusOfErrno(errno, PrinterStep::Open);
  device.handle = fd;
  kind = PortKind::File;
  return PrinterStatus::Ok;
}

PrinterStatus StartSpooler(const std::string&, int64_t, PortDevice&) { return PrinterStatus::Unavailable; }

PrinterStatus WriteDeviceByte(PortDevice& device, uint8_t byte, int64_t) {
  if (IsPanel(device)) {
    web::HostPrint(byte);
    return PrinterStatus::Ok;
  }
  for (;;) {
    const ssize_t n = write(static_cast<int>(device.handle), &byte, 1);
    if (n == 1) return PrinterStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    return PrinterStatusOfErrno(n < 0 ? errno : EIO, PrinterStep::Write);
  }
}

bool StillNamed(const PortDevice& device, const std::string& name) {
  if (IsPanel(device)) return true;
  struct stat open_file {}, named {};
  return fstat(static_cast<int>(device.handle), &open_file) == 0 && stat(name.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool TryLockPrintout(PortDevice&) { return true; }
void UnlockPrintout(PortDevice&) {}

// No spooler is ever started here.
SpoolerState AskSpooler(PortDevice&) { return SpoolerState::EndedWell; }
void AwaitSpoolerEnd(PortDevice&, int) {}
void EndSpooler(PortDevice&, bool) {}
void ReleaseSpooler(PortDevice&) {}
void EndSpoolerAtLastDitch() {}

void CloseDevice(PortDevice& device) {
  if (!IsPanel(device) && device.handle != kNoDevice) close(static_cast<int>(device.handle));
}

}  // namespace platform
