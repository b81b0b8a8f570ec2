// printer.h: what the POSIX printer port gives the run's last-ditch ends (a signal that ends
// the run, a hangup, standard output refusing): the spooler that runs ended as the port's
// close would end it. Its group is its own, so nothing else would ever reach it.
#pragma once

namespace platform {

// Ends the spooler that runs now, if any: its input closed, the time its start was given to
// finish (printer_device.h), then it and all it started ended. Async-signal-safe: for a
// signal's handler too; every signal waits meanwhile.
void EndSpoolerAtLastDitch();

}  // namespace platform
