// main.cpp: answers the command line, then takes over the console and runs the breeding index
// until it ends; every end of the run unwinds to here, where the ending sequence runs, and
// the platform ends the process with its status.
#include <new>
#include <optional>

#include "app/options.h"
#include "app/program_flow.h"
#include "console/run_end.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = EndOnOptions(argc, argv, platform::EnvironmentHelp())) return *status;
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
  platform::ExitProcess(RunUntilEnd(RunBreedingIndex).exit_status);
}
