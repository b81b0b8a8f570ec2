// streams.cpp: the standard streams' primitives on Windows: a standard handle missing at
// start, whole writes to standard output with its refusal classed in the POSIX build's words,
// and the quiet end for a reader that has gone.
#include <algorithm>
#include <string>

#include "platform/standard_streams.h"
#include "platform/windows/console.h"

namespace platform {
namespace {

// Why standard output refused bytes, in the words the POSIX build's report uses, so that a
// script sees the same line from both.
// Windows error              the reason
struct ErrorText {
  DWORD error;
  const char* text;
};
constexpr ErrorText kOutputErrors[] = {
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_ACCESS_DENIED, "Bad file descriptor"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
};

// The refusal of a write that failed with `error`.
OutputRefusal RefusalOf(DWORD error) {
  const bool reader_gone = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
  for (const ErrorText& e : kOutputErrors) {
    if (e.error == error) return {true, reader_gone, e.text};
  }
  return {true, reader_gone, "Input/output error"};
}

}  // namespace

bool HoldStandardStream(int which) {
  // Windows never hands a new file a standard handle's place: what is left is to remember
  // which were missing, so that a write to one fails as a write to a closed one does.
  const DWORD kHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE handle = GetStdHandle(kHandles[which]);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

OutputRefusal WriteStandardOutput(std::string_view bytes) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr)) return RefusalOf(GetLastError());
    if (written == 0) return RefusalOf(ERROR_WRITE_FAULT);
    done += written;
  }
  return {};
}

void WriteStandardError(std::string_view line) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A reader that has gone ends the run quietly, as the closed pipe ends any filter in a
// pipeline.
void EndForGoneReader() { ::ExitProcess(255); }

void WriteOutputNow(const char* bytes, size_t count) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
}

}  // namespace platform
