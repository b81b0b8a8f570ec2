// main.cpp: answers the command line, then takes over the console and runs the breeding index
// until it ends; every end of the run unwinds to here, where the ending sequence runs, and
// the platform ends the process with its status.
#include <new>
#include <optional>
#include <string_view>

#include "app/options.h"
#include "app/program_flow.h"
#include "console/failure.h"
#include "console/key_source.h"
#include "console/run_end.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kUnixLineEndsHint =
    "nestmate: the input has line feeds but no carriage return; each entry ends with a "
    "carriage return (\\r)\n";

// After a run that ran out of redirected input holding line feeds and no carriage return, one
// line of ours beside the PC's report, on standard error: an entry ends with a carriage
// return. The console is given back first, so that a terminal shows it as text under the
// screen, and standard output's last bytes (the report) go before it.
void HintAtUnixLineEnds(const RunEnded& ended) {
  if (ended.error_code != static_cast<int>(ErrorCode::InputPastEndOfFile) || !InputHadOnlyLineFeeds()) return;
  platform::GiveBackConsole();
  platform::FlushOutput();
  platform::WriteText(platform::TextStream::kError, kUnixLineEndsHint);
}

}  // namespace

int main(int argc, char** argv) {
  const PlatformOptions platform_options{platform::EnvironmentHelp(), platform::HelpOptions()};
  if (std::optional<int> status = EndOnOptions(platform::CommandLineArguments(argc, argv), platform_options)) {
    return *status;
  }
  // Before anything opens a file: none of the tool's may become a closed standard stream.
  platform::HoldStandardStreams();
  try {
    StartConsole(platform::TakeOverConsole());
  } catch (const std::bad_alloc&) {
    // Too little memory to start: the message alone, and a failure status.
    static const char kOutOfMemory[] = "Out of memory";
    platform::GiveBackConsole();
    platform::WriteOutputNow(kOutOfMemory, sizeof kOutOfMemory - 1);
    platform::ExitNow(255);
  }
  const RunEnded ended = RunUntilEnd(RunBreedingIndex);
  HintAtUnixLineEnds(ended);
  platform::ExitProcess(ended.exit_status);
}
