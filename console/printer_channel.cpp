// printer_channel.cpp: the printer channel: lazy open at the first byte, the column count,
// the printer's line end and the automatic one at 80, one write per byte, the end of each
// printout and of the run, and its failures.
#include "console/printer_channel.h"

#include "console/console_state.h"
#include "console/failure.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kFirstPrintable = 32;

PrinterChannel& channel = console.printer;  // this file's part of the console's state

struct StatusError {
  platform::PrinterStatus status;
  ErrorCode code;
};

// port status                              error
constexpr StatusError kStatusErrors[] = {
    {platform::PrinterStatus::Busy, ErrorCode::DeviceTimeout},  // still waiting: not ready
    {platform::PrinterStatus::Unavailable, ErrorCode::DeviceUnavailable},
    {platform::PrinterStatus::OutOfPaper, ErrorCode::OutOfPaper},
    {platform::PrinterStatus::Timeout, ErrorCode::DeviceTimeout},
    {platform::PrinterStatus::Fault, ErrorCode::DeviceFault},
    {platform::PrinterStatus::PermissionDenied, ErrorCode::PermissionDenied},
    {platform::PrinterStatus::IoError, ErrorCode::DeviceIoError},
};

// Ends the run with the error of a failed port status; returns on Ok.
void CheckPort(platform::PrinterStatus status) {
  if (status == platform::PrinterStatus::Ok) return;
  for (const StatusError& entry : kStatusErrors) {
    if (entry.status == status) RaiseError(entry.code);
  }
  RaiseError(ErrorCode::DeviceIoError);
}

// One byte to the device, one write, nothing kept back: a byte that has been handed over has
// reached the printer before the next one is tried.
void HandToDevice(uint8_t byte) {
  CheckPort(Patiently([byte](platform::PrinterWait wait) { return platform::WritePrinterByte(byte, wait); }));
}

// Closes the port; a spooler is waited for.
platform::PrinterStatus ClosePort() { return Patiently(platform::ClosePrinterPort); }

// Sends one byte by the channel's rules. `in_line_end` marks the 10 of a line end, which
// is left out when the 13 before it already took its 10 along.
void SendByte(uint8_t byte, bool in_line_end) {
  if (!channel.open) {
    CheckPort(platform::OpenPrinterPort());
    channel.open = true;
  }
  if (byte >= kFirstPrintable) {
    ++channel.column;
  } else if (byte == kCarriageReturn) {
    channel.column = 0;
  } else if (byte == kBackspace && channel.column > 0) {
    --channel.column;
  }
  if (!(byte == kLineFeed && in_line_end && channel.last_was_cr)) HandToDevice(byte);
  if (byte == kCarriageReturn) HandToDevice(kLineFeed);
  channel.last_was_cr = byte == kCarriageReturn;
  if (byte >= kFirstPrintable && channel.column >= kPrinterWidth) SendPrinterLineEnd();
}

}  // namespace

int PrinterColumn() { return channel.column; }

void SendPrinterByte(uint8_t byte) { SendByte(byte, false); }

void SendPrinterLineEnd() {
  SendByte(kCarriageReturn, true);
  SendByte(kLineFeed, true);
}

void EndPrintout() {
  if (channel.open) platform::EndPortPrintout();
}

void FinishPrinterChannel(CallerPlace caller) {
  if (!channel.open) return;
  ServiceCall call(caller);
  platform::PrinterStatus status = ClosePort();
  channel = PrinterChannel{};
  CheckPort(status);
}

void ClosePrinterChannel() {
  if (channel.open) ClosePort();
  channel = PrinterChannel{};
}
