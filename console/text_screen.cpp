// text_screen.cpp: the text screen's cells and cursor, the writing rules (wrap pending, the
// scroll region, control codes), and the output requests with their devices.
#include "console/text_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/console_facts.h"
#include "console/printer_channel.h"
#include "console/failure.h"

namespace {

TextScreen screen;
int stdout_position = 0;       // bytes since the last of the codes 10 to 13 on standard output

// The request under way.
struct OutputRequest {
  OutputDevice device = OutputDevice::Screen;
  bool has_format = false;
  std::string format;
  size_t field_start = 0;      // where the digit positions begin in the format
  size_t field_positions = 0;  // how many there are
};
OutputRequest request;

uint8_t CurrentAttribute() {
  return static_cast<uint8_t>((screen.foreground & 15) | ((screen.background & 7) << 4) |
                              (screen.foreground >= 16 ? 128 : 0));
}

platform::Cell& CellAt(int row, int column) {
  return screen.image.cells[static_cast<size_t>((row - 1) * screen.width + (column - 1))];
}

void BlankRow(int row, uint8_t attr) {
  for (int col = 1; col <= screen.width; ++col) CellAt(row, col) = {' ', attr};
}

// Rows 2..H-1 move up one; the last row of the region becomes blank.
void ScrollRegion() {
  int last = screen.height - 1;
  auto& cells = screen.image.cells;
  auto w = static_cast<size_t>(screen.width);
  std::copy(cells.begin() + static_cast<std::ptrdiff_t>(w),
            cells.begin() + static_cast<std::ptrdiff_t>(w * static_cast<size_t>(last)), cells.begin());
  BlankRow(last, CurrentAttribute());
  ++screen.image.scrolled;
  ++screen.scroll_count;
}

void NewLine() {
  screen.column = 1;
  if (screen.row == screen.height) {
    screen.row = screen.height - 1;
    ScrollRegion();
  } else if (screen.row == screen.height - 1) {
    ScrollRegion();
  } else {
    ++screen.row;
  }
}

void PutGlyph(uint8_t ch) {
  if (screen.column == screen.width + 1) NewLine();
  CellAt(screen.row, screen.column) = {ch, CurrentAttribute()};
  ++screen.column;
}

bool InScrollRegion(int row) { return row >= 1 && row <= screen.height - 1; }

void ClearCells() {
  uint8_t attr = CurrentAttribute();
  for (int row = 1; row < screen.height; ++row) BlankRow(row, attr);
  if (screen.key_label_line) {
    DrawKeyLabelLine();
  } else {
    BlankRow(screen.height, attr);
  }
  screen.row = 1;
  screen.column = 1;
  screen.image.scrolled = 0;
}

void WriteStdoutByte(uint8_t ch) {
  if (ch == 10 || ch == 13) {
    static const uint8_t kLineEnd[2] = {13, 10};
    platform::WriteOutput(kLineEnd, 2);
    stdout_position = 0;
    return;
  }
  platform::WriteOutput(&ch, 1);
  if (ch == 11 || ch == 12) {
    stdout_position = 0;
  } else if (ch == 9) {
    stdout_position = (stdout_position + 9) / 8 * 8;
  } else {
    ++stdout_position;
  }
}

// The device of the current request: width, position on the line, characters, line end.
int DeviceWidth() { return request.device == OutputDevice::Printer ? kPrinterWidth : screen.width; }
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

TextScreen& Screen() { return screen; }

void ResetTextScreen(int width, int height) {
  screen = TextScreen{};
  screen.width = std::max(width, 1);
  screen.height = std::max(height, 2);
  screen.image.width = screen.width;
  screen.image.height = screen.height;
  screen.image.cells.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), platform::Cell{});
  stdout_position = 0;
  request = OutputRequest{};
}

void WriteScreenChar(uint8_t ch) {
  const int w = screen.width;
  switch (ch) {
    case 7:
      platform::RingBell();
      break;
    case 9:
      do {
        PutGlyph(' ');
      } while (screen.column % 8 != 1);
      break;
    case 10:
    case 13:
      NewLine();
      break;
    case 11:
      screen.row = 1;
      screen.column = 1;
      break;
    case 12:
      ClearCells();
      break;
    case 28: {
      int col = std::min(screen.column, w);
      if (col < w) {
        screen.column = col + 1;
      } else if (InScrollRegion(screen.row + 1)) {
        ++screen.row;
        screen.column = 1;
      } else {
        screen.column = col;
      }
      break;
    }
    case 29: {
      int col = std::min(screen.column, w);
      if (col > 1) {
        screen.column = col - 1;
      } else if (InScrollRegion(screen.row) && InScrollRegion(screen.row - 1)) {
        --screen.row;
        screen.column = w;
      }
      break;
    }
    case 30:
      if (InScrollRegion(screen.row) && screen.row > 1) --screen.row;
      break;
    case 31:
      if (InScrollRegion(screen.row) && screen.row < screen.height - 1) ++screen.row;
      break;
    default:
      PutGlyph(ch);
      break;
  }
}

void PlaceScreenCursor(int row, int column) {
  screen.row = std::clamp(row, 1, screen.height);
  screen.column = std::clamp(column, 1, screen.width + 1);
}

void WriteOutputChar(uint8_t ch) {
  if (OutputIsConsole()) {
    WriteScreenChar(ch);
  } else {
    WriteStdoutByte(ch);
  }
}

void WriteScreenLineEnd() { WriteOutputChar(13); }

int ScreenLinePosition() { return OutputIsConsole() ? screen.column - 1 : stdout_position; }

void DrawKeyLabelLine() {
  BlankRow(screen.height, 7);
  if (!screen.key_label_line) return;
  int pitch = std::max(screen.width / 10, 1);
  for (int k = 1; k <= 10; ++k) {
    int col = (k - 1) * pitch + 1;
    std::string label = std::to_string(k);
    for (char ch : label) {
      if (col > screen.width) break;
      CellAt(screen.height, col++) = {static_cast<uint8_t>(ch), 7};
    }
  }
}

void ClearScreen(CallerPlace caller) {
  ServiceCall call(caller);
  ClearCells();
}

void SetForeground(int16_t colour, CallerPlace caller) {
  ServiceCall call(caller);
  if (colour < 0 || colour > 31) RaiseError(ErrorCode::IllegalFunctionCall);
  screen.foreground = static_cast<uint8_t>(colour);
}

void PrintText(std::string_view text, TextEnding ending, CallerPlace caller) {
  ServiceCall call(caller);
  if (request.has_format) RaiseError(ErrorCode::TypeMismatch);
  if (!text.empty()) {
    int n = static_cast<int>(std::min<size_t>(text.size(), 100000));
    int p = DevicePosition();
    if ((n >= 256 || n > DeviceWidth() - p) && p != 0) DeviceLineEnd();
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

int16_t CursorRow(CallerPlace caller) {
  ServiceCall call(caller);
  if (screen.column == screen.width + 1) {
    if (screen.row >= screen.height - 1) return static_cast<int16_t>(screen.height - 1);
    return static_cast<int16_t>(screen.row + 1);
  }
  return static_cast<int16_t>(screen.row);
}

void MoveCursor(int16_t row, int16_t column, CallerPlace caller) {
  ServiceCall call(caller);
  bool row_ok = row >= 1 && row <= 255 &&
                (row <= screen.height - 1 || (row == screen.height && !screen.key_label_line));
  bool column_ok = column >= 1 && column <= 255 && column <= screen.width;
  if (!row_ok || !column_ok) RaiseError(ErrorCode::IllegalFunctionCall);
  screen.row = row;
  screen.column = column;
}

void SetNumberFormat(std::string_view format, CallerPlace caller) {
  ServiceCall call(caller);
  size_t first = format.find('#');
  if (format.empty() || first == std::string_view::npos) RaiseError(ErrorCode::IllegalFunctionCall);
  size_t last = format.find_first_not_of('#', first);
  size_t positions = (last == std::string_view::npos ? format.size() : last) - first;
  if (positions >= 25) RaiseError(ErrorCode::IllegalFunctionCall);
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

void RouteRequestTo(OutputDevice device) { request.device = device; }

void AbandonOutputRequest() { EndRequest(); }

void WriteDirect(std::string_view text) {
  if (!OutputIsConsole()) {
    platform::WriteOutput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return;
  }
  // A teletype: carriage return and line feed move the cursor, the whole screen scrolls.
  for (char c : text) {
    auto ch = static_cast<uint8_t>(c);
    if (screen.column > screen.width) screen.column = screen.width;  // no wrap pending here
    if (ch == 13) {
      screen.column = 1;
    } else if (ch == 7) {
      platform::RingBell();
    } else if (ch == 10) {
      if (screen.row < screen.height) {
        ++screen.row;
      } else {
        auto& cells = screen.image.cells;
        auto w = static_cast<std::ptrdiff_t>(screen.width);
        std::copy(cells.begin() + w, cells.end(), cells.begin());
        BlankRow(screen.height, CurrentAttribute());
        screen.image.scrolled = 0;
      }
    } else {
      CellAt(screen.row, screen.column) = {ch, CurrentAttribute()};
      if (screen.column < screen.width) {
        ++screen.column;
      } else {
        screen.column = 1;
        WriteDirect("\n");
      }
    }
  }
}

void PresentScreen() {
  if (!HasDisplay()) return;
  auto& image = screen.image;
  image.cursor_row = screen.row;
  image.cursor_column = std::min(screen.column, screen.width);
  platform::Present(image);
}
