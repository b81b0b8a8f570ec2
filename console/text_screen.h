// text_screen.h: the console's text screen: its cells and cursor, the screen's own requests
// (clear, colour, cursor), the stream of characters the output requests write to it (the
// cells, or standard output when that is not the console), and the direct console output of
// the endings. A device of the output requests (output_request.h), like the printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console_state.h"
#include "console/failure.h"
#include "platform/platform.h"

// The screen's requests: they act on the screen at once, whatever device the request under
// way writes to. Each opens a ServiceCall with its caller.

// Every cell of the scroll region and then of the bottom row a blank in the current colours
// (the key labels on the bottom row while they are shown); the cursor to row 1, column 1.
void ClearScreen(CallerPlace caller = {});
// The foreground of later characters and blanks, 0..31 (16 and up blink); the background
// stays. "Illegal function call" for any other colour.
void SetForeground(int16_t colour, CallerPlace caller = {});
// The row the next character written to the screen goes to: the cursor's, or while wrap is
// pending the next one (the region's last row at most). Changes nothing.
int16_t CursorRow(CallerPlace caller = {});
// Places the cursor at `row`, `column`, ending any wrap pending: rows 1..H-1, row H while the
// key labels are off, columns 1..W. "Illegal function call" elsewhere, the cursor left as it was.
void MoveCursor(int16_t row, int16_t column, CallerPlace caller = {});

// The screen state (console_state.h), for line entry, the endings and tests.
TextScreen& Screen();
// Sets up the screen for a display of the given size: cells blank in 7 on 0, cursor 1,1
// (StartConsole does, at start).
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
// Hands the screen to the renderer (no-op without a display); the next frame counts its
// scrolls anew. The waits call it (waits.h), and the ending for its last frame.
void PresentScreen();
