// standard_streams.cpp: the standard streams closed at start remembered, redirected standard
// output buffered and flushed, and its refusal ending the run with one report on every
// machine, over each machine's primitives.
#include "platform/standard_streams.h"

#include <cstdint>

#include "platform/platform.h"
#include "platform/printer_device.h"

namespace platform {
namespace {

constexpr size_t kOutputBufferLimit = 4096;
constexpr int kRefusedStatus = 255;

StandardStreams streams;

// Standard output refused the run's bytes: the run ends as a failure, the console given back
// and the spooler ended first. A reader that has gone ends it as the system ends any filter
// in a pipeline whose reader has gone; every other refusal, and that one where the system
// leaves the end to the tool, writes one line on standard error. The status is 255.
[[noreturn]] void EndOnOutputError() {
  GiveBackConsole();  // on POSIX also puts back the SIGPIPE disposition found at start
  EndSpoolerAtLastDitch();
  if (streams.refusal.reader_gone) EndForGoneReader();
  WriteStandardError("nestmate: write error on standard output: " + streams.refusal.reason + "\n");
  ExitNow(kRefusedStatus);
}

}  // namespace

void HoldStandardStreams() {
  for (int which = 0; which <= 2; ++which) streams.closed_at_start[which] = HoldStandardStream(which);
}

bool StandardStreamClosed(int which) { return which >= 0 && which <= 2 && streams.closed_at_start[which]; }

bool DrainOutputBuffer() {
  if (!streams.refusal.refused && !streams.output_buffer.empty()) {
    if (StandardStreamClosed(1)) {
      // What a write to the closed stream would have met.
      streams.refusal = OutputRefusal{true, false, "Bad file descriptor"};
    } else {
      streams.refusal = WriteStandardOutput(streams.output_buffer);
    }
  }
  streams.output_buffer.clear();
  return !streams.refusal.refused;
}

void WriteOutput(const uint8_t* bytes, size_t count) {
  streams.output_buffer.append(reinterpret_cast<const char*>(bytes), count);
  if (streams.output_buffer.size() >= kOutputBufferLimit) FlushOutput();
}

void FlushOutput() {
  if (!DrainOutputBuffer()) EndOnOutputError();
}

}  // namespace platform
