// printer_port.h: what stands for the first parallel printer: the path in NESTMATE_PRINTER
// (a character device, a FIFO, a regular file, or "|command" for a spooler), else /dev/lp0.
// No wait on it is longer than the printer timeout (NESTMATE_PRINTER_TIMEOUT seconds, else 30).
#pragma once

#include <cstdint>

namespace platform {

// How a step of the printer port ended; every value but Ok and Busy is a failure class.
enum class PrinterStatus : uint8_t {
  Ok,
  Busy,              // the step would have to wait; asked again with PrinterWait::UpToTimeout
  Unavailable,       // not there: cannot be opened, not a device, no reader, no unit
  OutOfPaper,        // the driver's paper-out, or no room left on the medium
  Timeout,           // not ready: off line, or it took no byte (or did not end) within the timeout
  Fault,             // the printer's error line, or the spooler went away or failed
  PermissionDenied,  // write protected or not allowed
  IoError,           // any other failure
};

// Whether a step may wait for the printer: No answers Busy where it would have to, so that
// the caller can show the screen first; UpToTimeout waits at most the printer timeout.
enum class PrinterWait : uint8_t { No, UpToTimeout };

// Opens the printer for writing; never waits. Only one port is open at a time; opening an
// open port does nothing and succeeds. A missing path is created as a regular file only when
// it comes from the variable and its folder does not resolve into /dev.
PrinterStatus OpenPrinterPort();
// Hands one byte to the open port with one write. A regular file is locked (flock, exclusive)
// from the first byte of a printout until EndPortPrintout, so that printouts of runs that
// share the file never mix. A spooler that has already ended in failure is a Fault here.
PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait wait);
// The printout so far is whole: a regular file's lock is let go. Sends nothing.
void EndPortPrintout();
// Closes the port (sends nothing). For a spooler it then waits until its command has ended,
// at most the timeout after its input was closed: Ok when it ended with status 0, Fault when
// it failed or was killed, Timeout when it did not end, in which case it (with everything it
// started) is terminated. Busy, with PrinterWait::No, while the spooler still runs. After a
// timeout of the port the spooler is terminated at once. The port is closed after any answer
// but Busy.
PrinterStatus ClosePrinterPort(PrinterWait wait);

// The printer timeout in milliseconds for a value of NESTMATE_PRINTER_TIMEOUT: a whole number
// of seconds (0 included), else (unset, empty, anything else) 30 seconds. Pure; for tests too.
int64_t PrinterTimeoutMs(const char* text);

}  // namespace platform
