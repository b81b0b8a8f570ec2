// streams.cpp: standard handles missing at start remembered, and redirected standard
// output buffered, flushed, and its refusal ending the run, with the same report as the
// POSIX build's.
#include <string>

#include "platform/windows/console.h"

namespace platform {
namespace {

constexpr size_t kOutputBufferLimit = 4096;

bool missing_at_start[3] = {false, false, false};
std::string output_buffer;  // standard output when it is not the console
DWORD output_error = 0;     // why standard output refused the run's bytes; 0 while it takes them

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

const char* OutputErrorText(DWORD error) {
  for (const ErrorText& e : kOutputErrors)
    if (e.error == error) return e.text;
  return "Input/output error";
}

// Standard output refused the run's bytes: the run ends as a failure, the console given back
// first. A reader that has gone ends it quietly, as the closed pipe ends any filter in a
// pipeline; every other refusal writes one line on standard error. The status is 255.
[[noreturn]] void EndOnOutputError() {
  GiveBackConsole();
  if (output_error != ERROR_BROKEN_PIPE && output_error != ERROR_NO_DATA) {
    std::string line = "nestmate: write error on standard output: ";
    line += OutputErrorText(output_error);
    line += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  ::ExitProcess(255);
}

// Writes all of `data` to `handle`; false, with the reason in `error`, when it refuses them.
bool WriteAll(HANDLE handle, const char* data, size_t size, DWORD& error) {
  size_t done = 0;
  while (done < size) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
    if (!WriteFile(handle, data + done, chunk, &written, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

void HoldStandardStreams() {
  // Windows never hands a new file a standard handle's place: what is left is to remember
  // which were missing, so that a write to one fails as a write to a closed one does.
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    HANDLE handle = GetStdHandle(which[i]);
    missing_at_start[i] = handle == nullptr || handle == INVALID_HANDLE_VALUE;
  }
}

bool StandardStreamClosed(int which) { return which >= 0 && which <= 2 && missing_at_start[which]; }

bool DrainOutputBuffer() {
  if (output_error == 0 && !output_buffer.empty()) {
    if (StandardStreamClosed(1)) {
      output_error = ERROR_INVALID_HANDLE;  // what a write to the missing handle would meet
    } else {
      (void)WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), output_buffer.data(), output_buffer.size(), output_error);
    }
  }
  output_buffer.clear();
  return output_error == 0;
}

void WriteOutput(const uint8_t* bytes, size_t count) {
  output_buffer.append(reinterpret_cast<const char*>(bytes), count);
  if (output_buffer.size() >= kOutputBufferLimit) FlushOutput();
}

void FlushOutput() {
  if (!DrainOutputBuffer()) EndOnOutputError();
}

void WriteOutputNow(const char* bytes, size_t count) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
}

}  // namespace platform
