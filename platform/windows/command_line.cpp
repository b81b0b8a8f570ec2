// command_line.cpp: the command line as the Windows build has it, read from the wide command
// line, and the answers to it written to the standard streams: to a console in UTF-16, so
// that it shows every character whatever its code page; to a file or a pipe as the same bytes
// as the POSIX build's.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <shellapi.h>
#include <string>

#include "platform/platform.h"
#include "platform/windows/names.h"

namespace platform {
namespace {

// The errno of a Windows error, for the report's reason: those a standard stream meets.
// Windows error                 errno
constexpr struct {
  DWORD error;
  int number;
} kErrnoOf[] = {
    {ERROR_DISK_FULL, ENOSPC},      {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},         {ERROR_INVALID_HANDLE, EBADF},    {ERROR_ACCESS_DENIED, EBADF},
};

void SetErrnoOf(DWORD error) {
  errno = EIO;
  for (const auto& e : kErrnoOf)
    if (e.error == error) errno = e.number;
}

// Writes `text` to the console `handle` as UTF-16, each line end as the console's own.
bool WriteToConsole(HANDLE handle, std::string_view text) {
  std::wstring wide;
  for (wchar_t ch : WideOf(text)) {
    if (ch == L'\n') wide += L'\r';
    wide += ch;
  }
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    const BOOL ok = WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr);
    if (!ok || written == 0) {
      SetErrnoOf(ok ? ERROR_WRITE_FAULT : GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

// Writes the bytes of `text` to the file or pipe `handle`.
bool WriteBytes(HANDLE handle, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    const BOOL ok = WriteFile(handle, text.data() + done, chunk, &written, nullptr);
    if (!ok || written == 0) {
      SetErrnoOf(ok ? ERROR_WRITE_FAULT : GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool WriteText(TextStream stream, std::string_view text) {
  HANDLE handle = GetStdHandle(stream == TextStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return WriteToConsole(handle, text);
  return WriteBytes(handle, text);
}

}  // namespace platform
