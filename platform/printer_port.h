// printer_port.h: the printer port's policy, the same on every machine: what NESTMATE_PRINTER
// names (a spooler after "|", else a device, FIFO or file; the machine's first parallel
// printer when unset), the port's state, a file's lock held for each printout, the spooler's
// life, and the printer timeout from NESTMATE_PRINTER_TIMEOUT that bounds every wait. The
// seam's printer functions (platform.h) run it on the run's one port, over the machine's
// primitives in printer_device.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/printer_device.h"

namespace platform {

inline constexpr int64_t kDefaultPrinterTimeoutMs = 30000;

// The printer timeout in milliseconds for a value of NESTMATE_PRINTER_TIMEOUT: a whole number
// of seconds (0 included), else (unset, empty, anything else) 30 seconds. Pure; for tests too.
int64_t PrinterTimeoutMs(const char* text);

// What the environment says about the printer, read at each open.
struct PrinterSettings {
  std::string name;           // NESTMATE_PRINTER, else the machine's default printer
  bool from_variable = false;  // named by the variable: a missing file may be created
  int64_t timeout_ms = kDefaultPrinterTimeoutMs;
};
// The settings from the process's environment.
PrinterSettings PrinterSettingsFromEnvironment();

// The printer port's state; the run has one behind platform.h, a test may make its own.
struct PrinterPort {
  PortDevice device;  // the machine's side; device.handle is kNoDevice while closed
  PortKind kind = PortKind::Device;
  PrinterSettings settings;    // as read at the open: the name, and the longest wait
  bool locked = false;         // a file: this printout's lock has been taken
  bool stuck = false;          // a wait ran out: the close waits no more
  bool spooler_ended = false;  // the spooler was seen to have ended, with spooler_result
  PrinterStatus spooler_result = PrinterStatus::Ok;  // Ok for exit status 0, else Fault
  int64_t close_deadline = 0;  // when a spooler whose input was closed has had its time
};

// The steps of platform.h's printer port, on `port`.
PrinterStatus OpenPort(PrinterPort& port, const PrinterSettings& settings);
PrinterStatus WritePortByte(PrinterPort& port, uint8_t byte, PrinterWait wait);
void EndPortPrintout(PrinterPort& port);
PrinterStatus ClosePort(PrinterPort& port, PrinterWait wait);

}  // namespace platform
