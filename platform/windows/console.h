// console.h: the Windows console as the files of platform/windows/ share it: its handles,
// what the take-over found there (modes, code pages, cursor, colours) for the give-back, the
// console's own cells when frames do not go out as VT, the control handler's notes and the
// reader of a redirected pipe, the lock the run and the control handler share, and the
// steps one of these files takes for another. The
// take-over's sequence and what every machine keeps are platform/console.h's. For
// platform/windows/ only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

// What the take-over found on the console: what the give-back puts back, each only where it
// could be read.
struct ConsoleAsFound {
  bool have_input_mode = false;
  DWORD input_mode = 0;
  bool have_output_mode = false;
  DWORD output_mode = 0;
  UINT input_code_page = 0;   // 0: none read
  UINT output_code_page = 0;
  bool have_cursor = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool have_attributes = false;
  WORD attributes = 0;
};

// What the console's cells show, for the cell way's diff.
struct CellShadow {
  std::vector<Cell> cells;   // as the image's cells; empty: nothing known, all is drawn
  SHORT left = 0, top = 0;   // the console window's first column and row: the screen's 1,1
  int width = 0, height = 0; // the console window's size: what is drawn of the image
  int cursor_row = -1, cursor_column = -1;  // where the console's cursor was put; -1 unknown
  int cursor_visible = -1;   // -1 unknown, 0 hidden, 1 shown
  int cursor_size = -1;      // the console's cursor height in percent of the cell
  ScreenImage last;          // the last frame, drawn again after a size change
};

// Redirected standard input read by a thread of its own where it is a pipe (which no wait
// can watch), one block at a time and only when asked, so that what the run takes is what
// it asked for.
struct PipeReader {
  HANDLE thread = nullptr;
  HANDLE asked = nullptr;  // auto-reset: read one block
  HANDLE done = nullptr;   // manual-reset: the block is in `block`
  bool in_flight = false;  // asked and not yet taken
  uint8_t block[4096];
  DWORD got = 0;           // the bytes of the last block; 0 at the end or on an error
  size_t taken = 0;        // how many of them have been handed out
};

// What the console control handler notes, for the waits; kept for the whole process.
struct ControlEvents {
  bool installed = false;
  std::atomic<int> ctrl_c_presses{0};  // Ctrl+C as the handler got it, not yet taken
  std::atomic<bool> break_pressed{false};
  HANDLE wake = nullptr;               // auto-reset: set by the handler, so that a wait ends
};

// The Windows console as taken over.
struct WindowsConsole {
  HANDLE input = INVALID_HANDLE_VALUE;   // the keyboard: standard input, or CONIN$
  HANDLE output = INVALID_HANDLE_VALUE;  // the display: standard output, or CONOUT$
  bool opened_input = false;             // CONIN$ / CONOUT$ opened here, closed at the end
  bool opened_output = false;
  ConsoleAsFound found;
  CellShadow shadow;                     // the cell way's (when the console does not render)
  bool bell_due = false;                 // the cell way's bell, at the next frame
};
// The one console of the run (the control handler's notes and the reader of a pipe are
// platform/windows/input.cpp's, one of each for the process).
WindowsConsole& TheWindowsConsole();

// The console between the run's thread and the control handler's: the run holds it while it
// writes to the console, changes its modes or lets go of it; at a close, a logoff or a
// shutdown the handler takes it to give the console back, and keeps it, so that the run
// touches the console no more before the system ends the process.
struct ConsoleHold {
  ConsoleHold();
  ~ConsoleHold();
  ConsoleHold(const ConsoleHold&) = delete;
  ConsoleHold& operator=(const ConsoleHold&) = delete;
};
// Takes the console for good, once whatever the run is doing with it has ended (the control
// handler, at the end of the process).
void HoldConsoleToTheEnd();

// The console window's origin and size (each at most 255); false where it reports none.
bool ConsoleWindow(HANDLE output, SHORT& left, SHORT& top, int& width, int& height);
// The cell way: the console window changed its size or place: the last frame is drawn again
// at once, all of it that fits.
void RedrawCells(WindowsConsole& console);
// Writes the bytes the renderer made (UTF-8) to the console as one write.
void WriteVt(HANDLE output, std::string_view bytes);
// The console changed its size: the next frame is drawn for it.
void OnResize();

}  // namespace platform
