// text_screen.h: the console's text screen and the output requests that write to it (or,
// after RouteToPrinter, to the printer; or to standard output when that is not the console).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/failure.h"
#include "platform/console_device.h"

enum class TextEnding { Continue, EndLine };

// Output requests. Each opens a ServiceCall with its caller.
void ClearScreen(CallerPlace caller = {});
void SetForeground(int16_t colour, CallerPlace caller = {});
void PrintText(std::string_view text, TextEnding ending,
               CallerPlace caller = {});
void EndOutput(CallerPlace caller = {});
void TabToColumn(int16_t column, CallerPlace caller = {});
int16_t CursorRow(CallerPlace caller = {});
void MoveCursor(int16_t row, int16_t column,
                CallerPlace caller = {});
void SetNumberFormat(std::string_view format,
                     CallerPlace caller = {});
void PrintNumber(float value, TextEnding ending,
                 CallerPlace caller = {});

// The device the current request writes to.
enum class OutputDevice { Screen, Printer };
// Sends the rest of the current request to `device` (the printer channel routes with it).
void RouteRequestTo(OutputDevice device);
// Drops the request under way (device back to the screen, format dropped); used by the
// fatal report.
void AbandonOutputRequest();

// The screen state, for line entry, the endings and tests.
struct TextScreen {
  int width = 80;
  int height = 25;
  int row = 1;            // 1..height
  int column = 1;         // 1..width+1; width+1 is the wrap-pending state
  uint8_t foreground = 7; // 0..31
  uint8_t background = 0; // 0..15
  bool key_label_line = false;
  uint64_t scroll_count = 0;  // times the scroll region has scrolled, for line entry
  platform::ScreenImage image;  // the cells as the renderer sees them
};
TextScreen& Screen();
// Sets up the screen for a display of the given size (cells blank in 7 on 0, cursor 1,1),
// with no request under way (StartConsole does, at start).
void ResetTextScreen(int width, int height);

// Places the screen cursor without the checks of MoveCursor (line entry's own moves).
void PlaceScreenCursor(int row, int column);
// Writes one character to the screen cells by the screen's rules (control codes included).
void WriteScreenChar(uint8_t ch);
// Writes one character of the text screen's output stream: to the cells, or to standard
// output when that is not the console.
void WriteOutputChar(uint8_t ch);
// The line end of the screen device (a new line, or 13 10 on standard output).
void WriteScreenLineEnd();
// Characters used on the current line of the screen device (c - 1, or the byte count).
int ScreenLinePosition();
// Draws or clears the key-label line on the bottom row.
void DrawKeyLabelLine();
// Writes the end-of-run texts (report, "*Break*", key wait) as the platform's direct
// console output: a teletype at the screen cursor, or bytes to standard output.
void WriteDirect(std::string_view text);
// Hands the screen to the renderer (no-op without a display).
void PresentScreen();
