// console.cpp: the console primitives of the web machine, under the take-over sequence every
// machine shares (platform/console.h): in a page, its screen and keyboard, 80x25 as the
// PC's, with nothing of the user's to record or put back, frames painted the page's own way
// from the screen image; under node, no console at all, as for the terminal tool with no
// terminal. And the process's end, whose status the page shows and node exits with.
#include "platform/console.h"
#include "platform/web/host.h"

namespace platform {

void FindConsole(ConsoleFacts& facts) {
  // The page is the keyboard and the display; node has neither, and its standard input and
  // output are the redirected streams.
  const bool page = web::HostHasPage();
  facts.input_is_console = page;
  facts.output_is_console = page;
  facts.has_display = page;
}

// The page's breaks come as key events; node's signals end it as node ends.
void CatchSystemEvents() {}
void StopCatchingSystemEvents() {}

void DisplaySize(int& width, int& height) {
  width = 80;
  height = 25;
}

// Nothing of the user's is changed: nothing to record, to give back or to end.
void RecordAsFound() {}
void PutBackAsFound() {}
void AwaitAnswersDue() {}
void LetGoOfConsole() {}

// The page draws frames its own way: no terminal description, no bytes to the display.
std::optional<TerminalCaps> TakeOverModes() { return std::nullopt; }
std::string ModesGiveBackBytes() { return {}; }
void WriteDisplay(std::string_view) {}
void WriteDisplayNow(const char*, size_t) {}

// The page's screen keeps its size; the window's scales it.
bool DisplayResized(int&, int&) { return false; }

void PresentOwnWay(const ScreenImage& image) { web::HostPaint(image); }

void RingOwnBell() { web::HostBell(); }

void ExitNow(int status) { web::HostExit(status); }

// The page's program stands where its data was embedded (kPageProgram), as an installed tool
// beside its data; under node, the data is the current directory's alone.
std::string ExecutablePath() { return web::HostHasPage() ? std::string(web::kPageProgram) : std::string(); }

std::string_view EnvironmentHelp() {
  return "  NESTMATE_PRINTER          under node, the file printed to (appended to;\n"
         "                            devices and |command are not to be had here)\n"
         "\n"
         "In the page, printouts go to its printer panel.\n";
}

std::vector<std::string_view> HelpOptions() { return {}; }

}  // namespace platform
