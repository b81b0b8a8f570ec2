// main.cpp: answers the command line, then takes over the console and runs the breeding index
// until it ends; every end of the run unwinds to here, where the ending sequence runs.
#include <new>
#include <optional>
#include <unistd.h>

#include "app/options.h"
#include "app/program_flow.h"
#include "console/run_end.h"
#include "platform/console_device.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = EndOnOptions(argc, argv)) return *status;
  // Before anything opens a descriptor: none of the tool's may become a closed standard one.
  platform::HoldStandardStreams();
  try {
    platform::TakeOverConsole();
    StartConsole(platform::Console());
  } catch (const std::bad_alloc&) {
    // Too little memory to start: the message alone, and a failure status.
    static const char kOutOfMemory[] = "Out of memory";
    platform::GiveBackConsole();
    (void)!write(1, kOutOfMemory, sizeof kOutOfMemory - 1);
    _exit(255);
  }
  platform::ExitProcess(RunUntilEnd(RunBreedingIndex).exit_status);
}
