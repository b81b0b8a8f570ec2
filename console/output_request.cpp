// output_request.cpp: the request under way, its device (screen or printer), the item rules
// both devices share, and the number format.
#include "console/output_request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/console_state.h"
#include "console/printer_channel.h"
#include "console/text_screen.h"

namespace {

OutputRequest& request = console.request;  // this file's part of the console's state

// A length beyond any that can fit: only whether a text reaches 256 characters or the room
// left on the line matters, so its length is held to a number an int always carries.
constexpr size_t kLongestCountedText = 100000;
// A text of this many characters or more starts on a line of its own even on a device wider
// than it, as on the PC, whose lines never held that many.
constexpr int kAlwaysOwnLine = 256;
// The PC's number formats hold at most 24 digit positions.
constexpr size_t kMostFieldPositions = 24;

// The device of the current request: width, position on the line, characters, line end.
int DeviceWidth() { return request.device == OutputDevice::Printer ? kPrinterWidth : Screen().width; }
int DevicePosition() {
  return request.device == OutputDevice::Printer ? PrinterColumn() : ScreenLinePosition();
}
void DeviceChar(uint8_t ch) {
  if (request.device == OutputDevice::Printer) {
    SendPrinterByte(ch);
  } else {
    WriteOutputChar(ch);
  }
}
void DeviceLineEnd() {
  if (request.device == OutputDevice::Printer) {
    SendPrinterLineEnd();
  } else {
    WriteScreenLineEnd();
  }
}

void EndRequest() {
  request.device = OutputDevice::Screen;
  request.has_format = false;
  request.format.clear();
}

// The characters of `value` through a field of `positions` digit places.
std::string FormatNumber(float value, int positions) {
  double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5);
  bool negative = value < 0 && magnitude != 0;
  char digits[48];
  std::snprintf(digits, sizeof digits, "%s%.0f", negative ? "-" : "", magnitude);
  std::string text = digits;
  if (static_cast<int>(text.size()) > positions) return "%" + text;
  return std::string(static_cast<size_t>(positions) - text.size(), ' ') + text;
}

}  // namespace

void PrintText(std::string_view text, TextEnding ending, CallerPlace caller) {
  ServiceCall call(caller);
  if (request.has_format) RaiseError(ErrorCode::TypeMismatch);
  if (!text.empty()) {
    int n = static_cast<int>(std::min(text.size(), kLongestCountedText));
    int p = DevicePosition();
    if ((n >= kAlwaysOwnLine || n > DeviceWidth() - p) && p != 0) DeviceLineEnd();
    for (char ch : text) DeviceChar(static_cast<uint8_t>(ch));
  }
  if (ending == TextEnding::EndLine) {
    DeviceLineEnd();
    EndRequest();
  }
}

void EndOutput(CallerPlace caller) {
  ServiceCall call(caller);
  EndRequest();
}

void TabToColumn(int16_t column, CallerPlace caller) {
  ServiceCall call(caller);
  int width = DeviceWidth();
  int n = std::max<int>(column, 0);
  // A column beyond the line counts round from its start again, as the PC's tab did.
  if (n > width) n %= width;
  int target = n == 0 ? 0 : n - 1;
  int p = DevicePosition();
  int blanks = target - p;
  if (target < p) {
    DeviceLineEnd();
    blanks = target;
  }
  for (int i = 0; i < blanks; ++i) DeviceChar(' ');
}

void SetNumberFormat(std::string_view format, CallerPlace caller) {
  ServiceCall call(caller);
  size_t first = format.find('#');
  if (format.empty() || first == std::string_view::npos) RaiseError(ErrorCode::IllegalFunctionCall);
  size_t last = format.find_first_not_of('#', first);
  size_t positions = (last == std::string_view::npos ? format.size() : last) - first;
  if (positions > kMostFieldPositions) RaiseError(ErrorCode::IllegalFunctionCall);
  request.has_format = true;
  request.format.assign(format);
  request.field_start = first;
  request.field_positions = positions;
}

void PrintNumber(float value, TextEnding ending, CallerPlace caller) {
  ServiceCall call(caller);
  if (!request.has_format) RaiseError(ErrorCode::IllegalFunctionCall);
  std::string_view format = request.format;
  std::string text(format.substr(0, request.field_start));
  text += FormatNumber(value, static_cast<int>(request.field_positions));
  text += format.substr(request.field_start + request.field_positions);
  for (char ch : text) DeviceChar(static_cast<uint8_t>(ch));
  if (ending == TextEnding::EndLine) {
    DeviceLineEnd();
    EndRequest();
  }
}

void RouteToPrinter(CallerPlace caller) {
  ServiceCall call(caller);
  request.device = OutputDevice::Printer;
}

void AbandonOutputRequest() { EndRequest(); }
