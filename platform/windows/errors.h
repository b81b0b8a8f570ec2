// errors.h: the failure classes of the data file and the printer port for Windows
// error codes (GetLastError), from one table. No system header here: a code is a number.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/printer_device.h"

namespace platform {

// The data file's class of Windows error `code`; Other where the table does not name it.
FileStatus FileStatusOfError(uint32_t code);
// The printer port's class of Windows error `code` met at `step` (a code the table does not
// name is a printer that is not there when opening, and some other device error when writing).
PrinterStatus PrinterStatusOfError(uint32_t code, PrinterStep step);

}  // namespace platform
