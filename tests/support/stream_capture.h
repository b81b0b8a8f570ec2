// stream_capture.h: a standard stream of this process read from or written to a file for the
// life of one object, as the seam meets it on every machine (POSIX's descriptor; on Windows
// the C library's descriptor and the system's standard handle with it).
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "temp_folder.h"

namespace harness {

#ifdef _WIN32
// The system's standard handle that goes with the C library's stream 0 or 1.
inline DWORD StandardHandleOf(int stream) { return stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE; }
#endif

// Puts `file` in the place of standard input (0, read from it) or output (1, made anew); a copy
// of what was there, to put back.
inline int PutInPlace(int stream, const std::filesystem::path& file) {
  std::fflush(stdout);
#ifdef _WIN32
  const int flags = stream == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
  const int opened = _wopen(file.c_str(), flags, _S_IREAD | _S_IWRITE);
  const int saved = _dup(stream);
  _dup2(opened, stream);
  _close(opened);
  SetStdHandle(StandardHandleOf(stream), reinterpret_cast<HANDLE>(_get_osfhandle(stream)));
#else
  const int flags = stream == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int opened = open(file.c_str(), flags | O_CLOEXEC, 0644);
  const int saved = dup(stream);
  dup2(opened, stream);
  close(opened);
#endif
  return saved;
}

// Standard input (0) or output (1) taken from, or sent to, `file` until Restore.
class StreamRedirect {
 public:
  StreamRedirect(int stream, const std::filesystem::path& file) : stream_(stream), saved_(PutInPlace(stream, file)) {}
  ~StreamRedirect() { Restore(); }
  StreamRedirect(const StreamRedirect&) = delete;
  StreamRedirect& operator=(const StreamRedirect&) = delete;

  // The stream as it was before.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
#ifdef _WIN32
    _dup2(saved_, stream_);
    _close(saved_);
    SetStdHandle(StandardHandleOf(stream_), reinterpret_cast<HANDLE>(_get_osfhandle(stream_)));
#else
    dup2(saved_, stream_);
    close(saved_);
#endif
    saved_ = -1;
  }

 private:
  int stream_;
  int saved_;
};

// Standard input read from `bytes` for the life of the object.
class InputFeed {
 public:
  explicit InputFeed(const std::string& bytes) : folder_("input"), redirect_(0, Written(folder_ / "input", bytes)) {}

 private:
  static std::filesystem::path Written(const std::filesystem::path& path, const std::string& bytes) {
    WriteFile(path, bytes);
    return path;
  }
  TempFolder folder_;
  StreamRedirect redirect_;
};

}  // namespace harness
