// errors.h: the failure classes of the data file and the printer port for errno values, from
// tables in errors.cpp, and for a parallel port's status lines (in printer.cpp, beside the
// driver's header).
#pragma once

#include "platform/platform.h"
#include "platform/printer_device.h"

namespace platform {

// The data file's class of errno `error`; Other where the table does not name it.
FileStatus FileStatusOfErrno(int error);
// The printer port's class of errno `error` met at `step`.
PrinterStatus PrinterStatusOfErrno(int error, PrinterStep step);
// The class a parallel port's status lines (LPGETSTATUS) give a failed write: off line,
// paper out or fault; Ok when they show nothing wrong.
PrinterStatus PrinterStatusOfLines(int status);

}  // namespace platform
