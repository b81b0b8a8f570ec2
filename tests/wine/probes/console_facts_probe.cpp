// console_facts_probe.cpp: a Windows program that prints what the system says about its
// standard handles, the NUL device and the console's own devices (file type, console mode),
// opens the path named by NESTMATE_PROBE_PATH if there is one, and exits with the status given
// as its argument, so that tests can see redirection, paths and exit codes as wine gives them.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The name of a GetFileType answer.
const char* TypeName(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR: return "FILE_TYPE_CHAR";
    case FILE_TYPE_DISK: return "FILE_TYPE_DISK";
    case FILE_TYPE_PIPE: return "FILE_TYPE_PIPE";
    case FILE_TYPE_REMOTE: return "FILE_TYPE_REMOTE";
    default: return "FILE_TYPE_UNKNOWN";
  }
}

// One line for a handle: its file type (and the error when unknown) and its console mode.
void Describe(FILE* report, const char* name, HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    std::fprintf(report, "%s: no handle\n", name);
    return;
  }
  SetLastError(0);
  const DWORD type = GetFileType(handle);
  const DWORD error = GetLastError();
  DWORD mode = 0;
  const BOOL console = GetConsoleMode(handle, &mode);
  std::fprintf(report, "%s: %s (error %lu), console mode %s 0x%04lx\n", name, TypeName(type), error,
               console ? "yes" : "no", mode);
}

// Opens a device by its Windows name to read and write; INVALID_HANDLE_VALUE when it cannot.
HANDLE OpenDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Opens the file NESTMATE_PROBE_PATH names, if any: says its full name and whether it opened.
void OpenNamedPath(FILE* report) {
  const char* path = std::getenv("NESTMATE_PROBE_PATH");
  if (path == nullptr) return;
  char full[MAX_PATH];
  GetFullPathNameA(path, MAX_PATH, full, nullptr);
  FILE* file = std::fopen(path, "rb");
  std::fprintf(report, "path %s as %s: %s\n", path, full, file ? "opened" : std::strerror(errno));
  if (file) std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  // The report goes to standard error, so that it shows when standard output is redirected.
  FILE* report = stderr;
  Describe(report, "stdin", GetStdHandle(STD_INPUT_HANDLE));
  Describe(report, "stdout", GetStdHandle(STD_OUTPUT_HANDLE));
  Describe(report, "stderr", GetStdHandle(STD_ERROR_HANDLE));
  Describe(report, "NUL", OpenDevice(L"NUL"));
  Describe(report, "CONIN$", OpenDevice(L"CONIN$"));
  Describe(report, "CONOUT$", OpenDevice(L"CONOUT$"));
  OpenNamedPath(report);
  std::fprintf(report, "done\n");
  return argc > 1 ? std::atoi(argv[1]) : 0;
}
