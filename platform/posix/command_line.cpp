// command_line.cpp: the command line as the POSIX build has it (its arguments are already the
// bytes typed), and the answers to it written to the standard streams as they are.
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool WriteText(TextStream stream, std::string_view text) {
  // The standard streams are untouched until here, so nothing of the run is in their buffers.
  std::FILE* to = stream == TextStream::kOutput ? stdout : stderr;
  errno = 0;
  const bool taken = std::fwrite(text.data(), 1, text.size(), to) == text.size();
  const bool flushed = std::fflush(to) == 0;
  if ((!taken || !flushed) && errno == 0) errno = EIO;  // refused without saying why
  return taken && flushed;
}

}  // namespace platform
