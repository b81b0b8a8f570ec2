// files.cpp: the data file on Windows: opened for reading with others allowed to read
// it too, a named pipe given a few seconds for its writer to offer an instance, read in blocks,
// and the system's refusals classed by the error table.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/windows/errors.h"
#include "platform/windows/names.h"

namespace platform {
namespace {

// How long a named pipe may stay without an instance for this reader before its drive
// counts as not ready; as long as a FIFO's wait for a writer elsewhere.
constexpr DWORD kWriterWaitMs = 3000;

// Opens `path` for reading, or gives INVALID_HANDLE_VALUE with the system's error set.
HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether `path` is a directory: it is no file to read, refused as the name of one.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

FileStatus OpenDataFile(std::string_view name, FileHandle& handle, uint8_t* /*first*/, size_t /*size*/, size_t& got) {
  got = 0;  // a pipe here is connected, not polled: nothing is read before the first read
  const std::wstring path = WideOf(name);
  if (IsDirectory(path)) return FileStatusOfError(ERROR_ACCESS_DENIED);
  HANDLE file = OpenForReading(path);
  // Every instance of a named pipe taken, or none offered yet: its writer has a few seconds.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY) {
    if (!WaitNamedPipeW(path.c_str(), kWriterWaitMs)) return FileStatus::NotReady;
    file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY) return FileStatus::NotReady;
  }
  if (file == INVALID_HANDLE_VALUE) return FileStatusOfError(GetLastError());
  handle = reinterpret_cast<FileHandle>(file);
  return FileStatus::Ok;
}

FileStatus ReadDataFile(FileHandle handle, uint8_t* bytes, size_t size, size_t& got) {
  got = 0;
  DWORD read = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(size, MAXDWORD));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), bytes, asked, &read, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has closed or let go of its end: the end of the data, as on a FIFO.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_HANDLE_EOF) {
      return FileStatus::Ok;
    }
    return FileStatusOfError(error);
  }
  got = read;
  return FileStatus::Ok;
}

void CloseDataFile(FileHandle handle) {
  if (handle != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
