// console.cpp: the console on Windows: which console the keyboard and the display
// are, taking it over and giving back exactly what was found (modes, code pages, cursor,
// colours), the choice between the console's cells and VT, frames and the bell, and a size
// change.
#include "platform/windows/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/standard_streams.h"
#include "platform/windows/console_description.h"

namespace platform {
namespace {

// The input mode of the run: key events one by one with no echo, no line editing and no
// Ctrl+C processing (so that Ctrl+C is a key where the console allows it), size changes
// reported; the user's quick edit and insert settings kept as found.
constexpr DWORD kInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr DWORD kInputModeKept = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;
// What the VT way adds to the output mode: sequences, and a line feed that does not return.
constexpr DWORD kVtModes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
constexpr int kLargest = 255;  // no row or column beyond 255 can be addressed by the text screen

ConsoleFacts facts;
WindowsConsole console;

// Whether `handle` is a console: a character device that has a console mode (NUL has none).
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode);
}

// Opens the console's own input or screen buffer (CONIN$, CONOUT$); INVALID_HANDLE_VALUE
// without a console.
HANDLE OpenConsoleDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Which console the keyboard and the display are: standard input and output where they are
// the console, else the console's own devices; no display unless both are there.
void FindConsole() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  facts.input_is_console = IsConsole(in);
  facts.output_is_console = IsConsole(out);
  console.input = facts.input_is_console ? in : OpenConsoleDevice(L"CONIN$");
  console.opened_input = !facts.input_is_console && console.input != INVALID_HANDLE_VALUE;
  console.output = facts.output_is_console ? out : OpenConsoleDevice(L"CONOUT$");
  console.opened_output = !facts.output_is_console && console.output != INVALID_HANDLE_VALUE;
  facts.has_display = console.input != INVALID_HANDLE_VALUE && console.output != INVALID_HANDLE_VALUE;
}

// Closes the console devices opened here; the standard handles stay.
void CloseOpenedDevices() {
  if (console.opened_input) CloseHandle(console.input);
  if (console.opened_output) CloseHandle(console.output);
  console.opened_input = console.opened_output = false;
  console.input = console.output = INVALID_HANDLE_VALUE;
}

// Reads what the console has now, for the give-back.
ConsoleAsFound ReadAsFound() {
  ConsoleAsFound f;
  f.have_input_mode = GetConsoleMode(console.input, &f.input_mode);
  f.have_output_mode = GetConsoleMode(console.output, &f.output_mode);
  f.input_code_page = GetConsoleCP();
  f.output_code_page = GetConsoleOutputCP();
  f.have_cursor = GetConsoleCursorInfo(console.output, &f.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  f.have_attributes = GetConsoleScreenBufferInfo(console.output, &info);
  f.attributes = info.wAttributes;
  return f;
}

// Whether the console is wine's, whose VT output garbles what it draws.
bool RunningOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The way the user asked for in NESTMATE_CONSOLE ("cells" or "vt"), else the one that fits:
// VT on a console that is not wine's, the cells on wine's.
OutputWay WantedWay() {
  const char* wanted = std::getenv("NESTMATE_CONSOLE");
  if (wanted != nullptr && std::strcmp(wanted, "cells") == 0) return OutputWay::kCells;
  if (wanted != nullptr && std::strcmp(wanted, "vt") == 0) return OutputWay::kVt;
  return RunningOnWine() ? OutputWay::kCells : OutputWay::kVt;
}

// VT where it is wanted and the console grants it (Windows 10 and later), else the cells.
OutputWay ChooseWay() {
  if (WantedWay() == OutputWay::kCells || !console.found.have_output_mode) return OutputWay::kCells;
  if (!SetConsoleMode(console.output, console.found.output_mode | kVtModes)) return OutputWay::kCells;
  return OutputWay::kVt;
}

// The bytes that give a VT display back; none for the cells, which leave nothing to undo.
std::string VtGiveBackBytes() {
  return console.way == OutputWay::kVt ? RenderGiveBack(console.renderer) : std::string();
}

// Takes over the console found: what it has is read first, then the input mode, the way of
// output and its size.
void TakeOverDisplay() {
  console.found = ReadAsFound();
  SHORT left = 0, top = 0;
  if (!ConsoleWindow(console.output, left, top, facts.width, facts.height)) {
    facts.width = 80;
    facts.height = 25;
  }
  if (console.found.have_input_mode) {
    SetConsoleMode(console.input, kInputMode | (console.found.input_mode & kInputModeKept));
  }
  console.way = ChooseWay();
  if (console.way == OutputWay::kVt) {
    TerminalCaps caps = WindowsConsoleCaps();
    HonourNoColour(caps);
    InitRenderer(console.renderer, std::move(caps), facts.width, facts.height);
  } else {
    console.shadow = CellShadow{};
    console.shadow.left = left;
    console.shadow.top = top;
    console.shadow.width = facts.width;
    console.shadow.height = facts.height;
  }
  PrepareEmergencyGiveBack(console, VtGiveBackBytes());
}

// Puts back what was found, each setting only where it was read.
void PutBackAsFound(const ConsoleAsFound& f) {
  if (f.have_input_mode) SetConsoleMode(console.input, f.input_mode);
  if (f.have_output_mode) SetConsoleMode(console.output, f.output_mode);
  if (f.input_code_page != 0 && GetConsoleCP() != f.input_code_page) SetConsoleCP(f.input_code_page);
  if (f.output_code_page != 0 && GetConsoleOutputCP() != f.output_code_page) SetConsoleOutputCP(f.output_code_page);
  if (f.have_cursor) SetConsoleCursorInfo(console.output, &f.cursor);
  if (f.have_attributes) SetConsoleTextAttribute(console.output, f.attributes);
}

// The give-back for an exit() that did not pass through ExitProcess.
void GiveBackAtExit() { GiveBackConsole(); }

}  // namespace

WindowsConsole& TheConsole() { return console; }

const ConsoleFacts& Console() { return facts; }

bool ConsoleWindow(HANDLE output, SHORT& left, SHORT& top, int& width, int& height) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output, &info)) return false;
  width = std::min(info.srWindow.Right - info.srWindow.Left + 1, kLargest);
  height = std::min(info.srWindow.Bottom - info.srWindow.Top + 1, kLargest);
  if (width <= 0 || height <= 0) return false;
  left = info.srWindow.Left;
  top = info.srWindow.Top;
  return true;
}

void OnResize() {
  if (!facts.has_display || !console.taken) return;
  if (console.way == OutputWay::kCells) {
    RedrawCells(console);
    return;
  }
  SHORT left, top;
  int width, height;
  if (!ConsoleWindow(console.output, left, top, width, height)) return;
  if (width == console.renderer.term_width && height == console.renderer.term_height) return;
  ResizeRenderer(console.renderer, width, height);
  RenderRepaint(console.renderer);
  WriteVt(console.output, console.renderer.out);
  PrepareEmergencyGiveBack(console, VtGiveBackBytes());
}

void EndOnHangup() {
  GiveBackConsole();
  FlushOutput();
  ::ExitProcess(255);
}

ConsoleFacts TakeOverConsole() {
  if (console.taken) return facts;
  console = WindowsConsole{};
  facts = ConsoleFacts{};
  InstallControlHandler();
  FindConsole();
  console.taken = true;
  if (!facts.has_display) {
    CloseOpenedDevices();
    return facts;
  }
  TakeOverDisplay();
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  return facts;
}

void GiveBackConsole() {
  if (!console.taken) return;
  console.taken = false;
  DisarmEmergencyGiveBack();
  (void)DrainOutputBuffer();  // a refusal ends the run after this give-back (FlushOutput)
  if (facts.has_display) {
    std::string bytes = VtGiveBackBytes();
    if (!bytes.empty()) WriteVt(console.output, bytes);
    PutBackAsFound(console.found);
  }
  CloseOpenedDevices();
  console.inputs.clear();
}

void Present(ScreenImage& image) {
  if (!facts.has_display || !console.taken) {
    image.scrolled = 0;
    return;
  }
  if (console.way == OutputWay::kCells) {
    PresentCells(console, image);
    return;
  }
  RenderFrame(console.renderer, image);
  WriteVt(console.output, console.renderer.out);
  PrepareEmergencyGiveBack(console, VtGiveBackBytes());
}

void RingBell() {
  if (!facts.has_display || !console.taken) return;
  if (console.way == OutputWay::kCells) {
    console.bell_due = true;
  } else {
    RenderBell(console.renderer);
  }
}

}  // namespace platform
