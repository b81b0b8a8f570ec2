// printer_channel.cpp: placeholder until the printer channel lands; no printer at all.
#include "console/printer_channel.h"

#include "console/run_end.h"
#include "console/text_screen.h"

void RouteToPrinter(std::source_location caller) {
  ServiceCall call(caller);
  RouteRequestTo(OutputDevice::Printer);
}
int PrinterColumn() { return 0; }
void SendPrinterByte(uint8_t) { RaiseError(ErrorCode::DeviceUnavailable); }
void SendPrinterLineEnd() { SendPrinterByte(13); }
void ClosePrinterChannel() {}
