// windows_stub_ports.cpp: a stand-in for the Windows printer port and data file until their
// own files come: no printer at all (every open answers Unavailable), and the data file
// opened, read and closed plainly, its refusals classed coarsely.
#include "platform/windows_console.h"

#include <string>

namespace platform {
namespace {

// The few classes the stand-in tells apart; every other refusal is Other.
FileStatus ClassOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return FileStatus::NotFound;
    case ERROR_PATH_NOT_FOUND: return FileStatus::PathNotFound;
    case ERROR_ACCESS_DENIED: return FileStatus::AccessDenied;
    case ERROR_SHARING_VIOLATION: return FileStatus::Locked;
    default: return FileStatus::Other;
  }
}

}  // namespace

PrinterStatus OpenPrinterPort() { return PrinterStatus::Unavailable; }
PrinterStatus WritePrinterByte(uint8_t, PrinterWait) { return PrinterStatus::Unavailable; }
void EndPortPrintout() {}
PrinterStatus ClosePrinterPort(PrinterWait) { return PrinterStatus::Ok; }

FileStatus OpenDataFile(std::string_view name, FileHandle& handle, uint8_t*, size_t, size_t& got) {
  got = 0;
  handle = kNoFile;
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), static_cast<int>(wide.size()));
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ClassOf(GetLastError());
  handle = reinterpret_cast<FileHandle>(file);
  return FileStatus::Ok;
}

FileStatus ReadDataFile(FileHandle handle, uint8_t* bytes, size_t size, size_t& got) {
  DWORD n = 0;
  got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), bytes, static_cast<DWORD>(size), &n, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? FileStatus::Ok : ClassOf(GetLastError());
  }
  got = n;
  return FileStatus::Ok;
}

void CloseDataFile(FileHandle handle) {
  if (handle != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
