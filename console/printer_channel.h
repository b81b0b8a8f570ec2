// printer_channel.h: the printer as a second device of the output requests: lazy open,
// column count, line ends, one write per byte, and its failures.
#pragma once

#include <cstdint>

#include "console/run_end.h"

// Sends the rest of the current output request to the printer.
void RouteToPrinter(CallerPlace caller = {});

// What the output requests need of the printer device.
inline constexpr int kPrinterWidth = 80;
int PrinterColumn();                 // the column count p, 0..79
void SendPrinterByte(uint8_t byte);  // one byte by the channel's rules (opens at the first)
void SendPrinterLineEnd();           // the printer's line end, 13 10

// Closes the channel if it was ever opened; writes nothing and ignores the answer. The
// channel is then as at the start of a run (closed, column 0), so the next byte opens it
// again: what in-process tests rely on after a trapped ending.
void ClosePrinterChannel();
