// printer_port.h: what stands for the first parallel printer: the path in NESTMATE_PRINTER
// (a character device, a FIFO, a regular file, or "|command" for a spooler), else /dev/lp0.
#pragma once

#include <cstdint>

namespace platform {

// How an open or a write of the printer port ended; every value but Ok is a failure class.
enum class PrinterStatus : uint8_t {
  Ok,
  Unavailable,       // not there: cannot be opened, not a device, no reader, no unit
  OutOfPaper,        // the driver's paper-out, or no room left on the medium
  Timeout,           // not ready: off line, busy, would have to wait
  Fault,             // the printer's error line, or the spooler went away
  PermissionDenied,  // write protected or not allowed
  IoError,           // any other failure
};

// Opens the printer for writing. Only one port is open at a time; opening an open port
// does nothing and succeeds.
PrinterStatus OpenPrinterPort();
// Hands one byte to the open port with one write; blocks while the device takes it.
PrinterStatus WritePrinterByte(uint8_t byte);
// Closes the port if open, and for a spooler waits for its command to end. Sends nothing
// and ignores every answer.
void ClosePrinterPort();

}  // namespace platform
