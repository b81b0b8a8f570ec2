// console.cpp: the console's primitives on Windows: which console the keyboard and the
// display are, what it has recorded for the give-back and put back exactly (modes, code
// pages, cursor, colours), the choice between the console's cells and VT, the writes, a size
// change, and the process's end.
#include "platform/windows/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

WindowsConsole console;
SRWLOCK console_lock = SRWLOCK_INIT;  // apart from `console`, which the run makes anew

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

// Whether the console is wine's, whose VT output garbles what it draws.
bool RunningOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether frames go out as VT: where the user asked for it in NESTMATE_CONSOLE ("vt"; "cells"
// asks for the cells), else on a console that is not wine's; and only where the console grants
// the VT output mode (Windows 10 and later).
bool TakeVtOutput() {
  const char* wanted = std::getenv("NESTMATE_CONSOLE");
  bool vt = !RunningOnWine();
  if (wanted != nullptr && std::strcmp(wanted, "cells") == 0) vt = false;
  if (wanted != nullptr && std::strcmp(wanted, "vt") == 0) vt = true;
  if (!vt || !console.found.have_output_mode) return false;
  return SetConsoleMode(console.output, console.found.output_mode | kVtModes) != FALSE;
}

}  // namespace

WindowsConsole& TheWindowsConsole() { return console; }

ConsoleHold::ConsoleHold() { AcquireSRWLockExclusive(&console_lock); }
ConsoleHold::~ConsoleHold() { ReleaseSRWLockExclusive(&console_lock); }

void HoldConsoleToTheEnd() { AcquireSRWLockExclusive(&console_lock); }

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

// Standard input and output where they are the console, else the console's own devices; no
// display unless both are there.
void FindConsole(ConsoleFacts& facts) {
  console = WindowsConsole{};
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

void DisplaySize(int& width, int& height) {
  SHORT left = 0, top = 0;
  if (!ConsoleWindow(console.output, left, top, width, height)) {
    width = 80;
    height = 25;
  }
  console.shadow.left = left;
  console.shadow.top = top;
  console.shadow.width = width;
  console.shadow.height = height;
}

void RecordAsFound() {
  ConsoleAsFound& f = console.found;
  f.have_input_mode = GetConsoleMode(console.input, &f.input_mode);
  f.have_output_mode = GetConsoleMode(console.output, &f.output_mode);
  f.input_code_page = GetConsoleCP();
  f.output_code_page = GetConsoleOutputCP();
  f.have_cursor = GetConsoleCursorInfo(console.output, &f.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  f.have_attributes = GetConsoleScreenBufferInfo(console.output, &info);
  f.attributes = info.wAttributes;
}

// The input mode, then the way of output: VT with the built-in description, or the cells.
std::optional<TerminalCaps> TakeOverModes() {
  ConsoleHold hold;
  if (console.found.have_input_mode) {
    SetConsoleMode(console.input, kInputMode | (console.found.input_mode & kInputModeKept));
  }
  if (!TakeVtOutput()) return std::nullopt;
  TerminalCaps caps = WindowsConsoleCaps();
  HonourNoColour(caps);
  return caps;
}

// A console asks nothing of its display.
void AwaitAnswersDue() {}

std::string ModesGiveBackBytes() { return {}; }

void WriteDisplay(std::string_view bytes) {
  ConsoleHold hold;
  WriteVt(console.output, bytes);
}

// The emergency give-back's, which holds the console already (the control handler does).
void WriteDisplayNow(const char* bytes, size_t size) {
  // The reset is ASCII only: it needs no code page.
  DWORD written = 0;
  if (size > 0) WriteFile(console.output, bytes, static_cast<DWORD>(size), &written, nullptr);
}

void PutBackAsFound() {
  const ConsoleAsFound& f = console.found;
  if (f.have_input_mode) SetConsoleMode(console.input, f.input_mode);
  if (f.have_output_mode) SetConsoleMode(console.output, f.output_mode);
  if (f.input_code_page != 0 && GetConsoleCP() != f.input_code_page) SetConsoleCP(f.input_code_page);
  if (f.output_code_page != 0 && GetConsoleOutputCP() != f.output_code_page) SetConsoleOutputCP(f.output_code_page);
  if (f.have_cursor) SetConsoleCursorInfo(console.output, &f.cursor);
  if (f.have_attributes) SetConsoleTextAttribute(console.output, f.attributes);
}

// The control handler stays for the rest of the process.
void StopCatchingSystemEvents() {}

void LetGoOfConsole() {
  ConsoleHold hold;  // not under a give-back of the control handler's
  if (console.opened_input) CloseHandle(console.input);
  if (console.opened_output) CloseHandle(console.output);
  console = WindowsConsole{};
}

// A size change comes as an event of the console's input, met in the waits (OnResize).
bool DisplayResized(int&, int&) { return false; }

void OnResize() {
  if (!Console().has_display || !TheConsole().taken) return;
  if (!TheConsole().renders) {
    RedrawCells(console);
    return;
  }
  SHORT left, top;
  int width, height;
  if (ConsoleWindow(console.output, left, top, width, height)) RedrawForSize(width, height);
}

void ExitNow(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
