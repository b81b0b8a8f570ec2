// standard_streams.h: what every machine shares of the standard streams: which of them were
// closed when the run started, redirected standard output's buffer, and the run's end when
// standard output refuses its bytes; below them, the few primitives each machine gives
// (platform/posix/streams.cpp, platform/windows/streams.cpp). For the platform's files only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Why standard output refused bytes, as the machine classes its system's error.
struct OutputRefusal {
  bool refused = false;
  bool reader_gone = false;  // a pipe whose reader has gone
  std::string reason;        // the system's words for it, as on POSIX ("No space left on device")
};

// The standard streams as the run found them and writes them, for the whole process.
struct StandardStreams {
  bool closed_at_start[3] = {false, false, false};
  std::string output_buffer;  // standard output when it is not the console
  OutputRefusal refusal;      // why standard output refused the run's bytes, once it has
};

// Whether standard stream `which` (0 input, 1 output, 2 error) was closed (or missing) when
// the run started.
bool StandardStreamClosed(int which);
// Hands standard output what it holds; false once it has refused bytes. What it refused has
// nowhere to go and is dropped, and so is all that comes after.
bool DrainOutputBuffer();

// --- Each machine's primitives ----------------------------------------------------------

// Makes sure that no file the tool opens can take the place of standard stream `which`
// where it is closed (POSIX holds it with a placeholder; Windows never gives a new file that
// place); whether it was closed.
bool HoldStandardStream(int which);
// Writes all of `bytes` to standard output, at the pace of a blocking write; the refusal
// when it does not take them.
OutputRefusal WriteStandardOutput(std::string_view bytes);
// Writes `line` to standard error, as far as it takes it.
void WriteStandardError(std::string_view line);
// Ends the process as the system ends a filter whose reader has gone; returns where the
// system does not end it so (on POSIX, SIGPIPE ignored when the run started).
void EndForGoneReader();

}  // namespace platform
