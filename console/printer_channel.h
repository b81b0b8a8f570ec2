// printer_channel.h: the printer as a second device of the output requests: lazy open,
// column count, line ends, one write per byte, printouts kept whole, and its failures.
#pragma once

#include <cstdint>

#include "console/failure.h"

// What the output requests need of the printer device.
inline constexpr int kPrinterWidth = 80;
int PrinterColumn();                 // the column count p, 0..79
void SendPrinterByte(uint8_t byte);  // one byte by the channel's rules (opens at the first)
void SendPrinterLineEnd();           // the printer's line end, 13 10

// Ends the printout under way: all that the tool sent to the printer since it last waited
// for the user is whole (a regular file shared with other runs is let go). Called before
// every wait for the user (line entry); sends nothing.
void EndPrintout();
// The printer's end in a run that ends by 252 or a break: the printout is ended and the
// channel closed; a spooler is waited for (the screen shown first), at most the printer
// timeout. A spooler that failed is the error "Device fault", one that did not end in time
// "Device timeout" (it is then terminated): raised like any printer failure.
void FinishPrinterChannel(CallerPlace caller = {});
// Closes the channel if it was ever opened; writes nothing and ignores the answer (a spooler
// still gets its time to end). The channel is then as at the start of a run (closed, column
// 0), so the next byte opens it again: what in-process tests rely on after a trapped ending.
void ClosePrinterChannel();
