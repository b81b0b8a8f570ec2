// console.cpp: the console of the web machine: in a page, its screen and keyboard, taken
// over with nothing of the user's to give back (the screen stays as the run left it); under
// node, no console at all, as for the terminal tool with no terminal. Frames, the bell, and
// the process's ends, whose status the page shows and node exits with.
#include "platform/platform.h"
#include "platform/web/host.h"

namespace platform {
namespace {

struct WebConsole {
  bool taken = false;  // TakeOverConsole ran and GiveBackConsole has not
  ConsoleFacts facts;
};
WebConsole console;

}  // namespace

ConsoleFacts TakeOverConsole() {
  if (console.taken) return console.facts;
  console = WebConsole{};
  console.taken = true;
  // The page is the screen and the keyboard, 80x25 as the PC's; node has neither, and its
  // standard input and output are the redirected streams.
  const bool page = web::HostHasPage();
  console.facts.input_is_console = page;
  console.facts.output_is_console = page;
  console.facts.has_display = page;
  return console.facts;
}

void GiveBackConsole() {
  if (!console.taken) return;
  console.taken = false;  // nothing of the user's to put back; the screen stays as it is
}

void ExitProcess(int status) {
  GiveBackConsole();
  FlushOutput();
  web::HostExit(status);
}

// Nothing of the user's was changed, so nothing is to be put back.
void EmergencyGiveBack() {}

void ExitNow(int status) { web::HostExit(status); }

// The page's program stands where its data was embedded (kPageFolder), as an installed tool
// beside its data; under node, the data is the current directory's alone.
std::string ExecutablePath() { return web::HostHasPage() ? std::string(web::kPageProgram) : std::string(); }

void Present(ScreenImage& image) {
  if (console.taken && console.facts.has_display) web::HostPaint(image);
  image.scrolled = 0;
}

void RingBell() {
  if (console.taken && console.facts.has_display) web::HostBell();
}

std::string_view EnvironmentHelp() {
  return "  NESTMATE_PRINTER          under node, the file printed to (appended to;\n"
         "                            devices and |command are not to be had here)\n"
         "\n"
         "In the page, printouts go to its printer panel.\n";
}

}  // namespace platform
