// console.h: the Windows console as the windows_* files of the platform share it:
// its handles, what the take-over found there (modes, code pages, cursor, colours) for the
// give-back, how frames go out (the console's cells, or VT through the renderer), the events
// decoded and not yet handed out, and the steps one of these files takes for another.
// For platform/windows_*.cpp only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

// How frames reach the display.
enum class OutputWay : uint8_t {
  kCells,  // the console's cell API: PC attribute bytes in its cells, its own cursor calls
  kVt,     // VT sequences from the renderer with the built-in description
};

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

// The console as taken over.
struct WindowsConsole {
  bool taken = false;                    // TakeOverConsole ran and GiveBackConsole has not
  HANDLE input = INVALID_HANDLE_VALUE;   // the keyboard: standard input, or CONIN$
  HANDLE output = INVALID_HANDLE_VALUE;  // the display: standard output, or CONOUT$
  bool opened_input = false;             // CONIN$ / CONOUT$ opened here, closed at the end
  bool opened_output = false;
  ConsoleAsFound found;
  OutputWay way = OutputWay::kCells;
  CellShadow shadow;                     // the cell way's
  Renderer renderer;                     // the VT way's
  bool bell_due = false;                 // the cell way's bell, at the next Present
  std::vector<Input> inputs;             // decoded, not yet handed out (what follows a break)
};
// The one console of the run.
WindowsConsole& TheConsole();
// The facts found at the take-over.
const ConsoleFacts& Console();

// The console window's origin and size (each at most 255); false where it reports none.
bool ConsoleWindow(HANDLE output, SHORT& left, SHORT& top, int& width, int& height);
// The cell way's frame: the cells that changed, then the cursor, then the bell.
void PresentCells(WindowsConsole& console, ScreenImage& image);
// The cell way: the console window changed its size or place: the last frame is drawn again
// at once, all of it that fits.
void RedrawCells(WindowsConsole& console);
// The built-in description the VT way draws with: the fallback terminal's, with what the
// Windows console's VT mode has besides (16 colours, cursor shapes, repeat, scrolls).
TerminalCaps WindowsTerminalCaps();
// Writes the bytes the renderer made (UTF-8) to the console as one write.
void WriteVt(HANDLE output, std::string& bytes);
// The console changed its size: the next frame is drawn for it.
void OnResize();
// The console went away under the tool: give back what can be given back and end.
[[noreturn]] void EndOnHangup();

// The console control handler: Ctrl+C and Ctrl+Break noted for the waits, a close of the
// console window given back first. Installed once, for the rest of the process.
void InstallControlHandler();
// Signalled by the control handler, so that a wait ends at once.
HANDLE WakeEvent();

// The give-back the emergency end uses, prepared: the console's handles and what was found,
// and the VT bytes that reset the display (windows_process.cpp).
void PrepareEmergencyGiveBack(const WindowsConsole& console, const std::string& vt_reset);
// Stops EmergencyGiveBack from touching the console (after the normal give-back).
void DisarmEmergencyGiveBack();

}  // namespace platform
