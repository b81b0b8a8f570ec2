// console_give_back_probe.cpp: a Windows console program that puts the console in a state of
// its own (code pages, cursor, colours), notes the modes, code pages, cursor and colours,
// runs the program given on its command line on the same console, and notes them again once
// that has ended, with its exit status, so that a test sees what the program gave back.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Ctrl+C reaches every program on the console: the probe stays to report. (A handler, not
// the ignoring of Ctrl+C, which the program run would inherit.)
BOOL WINAPI KeepGoing(DWORD) { return TRUE; }

// One line for the console's settings as they are now.
std::string Settings() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD in_mode = 0, out_mode = 0;
  GetConsoleMode(in, &in_mode);
  GetConsoleMode(out, &out_mode);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(out, &cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  char line[160];
  std::snprintf(line, sizeof line, "input 0x%04lx output 0x%04lx cp %u/%u cursor %lu %s attributes 0x%02x", in_mode,
                out_mode, GetConsoleCP(), GetConsoleOutputCP(), cursor.dwSize, cursor.bVisible ? "shown" : "hidden",
                info.wAttributes);
  return line;
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(KeepGoing, TRUE);
  // The command line after the probe's own name is the program to run.
  const wchar_t* command = GetCommandLineW();
  bool quoted = false;
  while (*command && (quoted || (*command != L' ' && *command != L'\t'))) {
    if (*command == L'"') quoted = !quoted;
    ++command;
  }
  while (*command == L' ' || *command == L'\t') ++command;
  std::wstring line(command);

  // A state no program would have by chance, so that what comes back shows.
  SetConsoleCP(850);
  SetConsoleOutputCP(852);
  CONSOLE_CURSOR_INFO cursor{70, TRUE};
  SetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x07);
  const std::string before = Settings();

  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  DWORD status = 1000;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
  }
  const std::string after = Settings();
  std::printf("\r\nbefore %s\r\nafter  %s\r\nstatus %lu\r\n", before.c_str(), after.c_str(), status);
  return 0;
}
