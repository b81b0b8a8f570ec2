// console.h: the console as every machine takes it over and gives it back, the sequence
// written once: what is taken over in which order, what is recorded for the give-back before
// it is changed, the give-back in reverse, and the emergency give-back prepared beforehand;
// the frames out through the renderer; the portable state they keep; and below them the
// primitives each machine gives (platform/posix/console.cpp, platform/windows/console.cpp).
// For the platform's files only.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/line_renderer.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

// The console of the run, as far as every machine has it alike.
struct ConsoleState {
  bool taken = false;          // TakeOverConsole ran and GiveBackConsole has not
  ConsoleFacts facts;          // found at the take-over
  bool renders = false;        // frames go out through the renderer; else the machine draws
                               //   them its own way (the Windows console's cells)
  bool lines = false;          // frames go out as plain lines: a terminal whose description
                               //   cannot place the cursor
  Renderer renderer;
  LineRenderer line_renderer;
  ScreenImage frame;           // the frame being drawn: the renderer's own copy of the image
  std::vector<Input> inputs;   // decoded, not yet handed out (what follows a break waits here)
  std::string prepared_reset;  // what the emergency give-back currently sends
};
// All the emergency give-back touches, in static storage (one for the process, in console.cpp): it runs from a signal handler or
// the console's control thread, and needs no memory.
struct EmergencyGiveBackState {
  std::atomic<bool> armed{false};
  std::atomic<bool> held{false};  // the run holds the console (a continue takes it again)
  char bytes[2][512] = {};
  size_t size[2] = {0, 0};
  std::atomic<int> current{0};    // which of the two buffers is complete
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "touched by a signal handler");
// The one console of the run.
ConsoleState& TheConsole();
// The facts found at the take-over (for tests too).
const ConsoleFacts& Console();

// Sends what the renderer has made to the display.
void FlushDisplay();
// The display has this size now: what fits is drawn again at once.
void RedrawForSize(int width, int height);
// Keeps the emergency give-back in step with what the display shows: called before the
// bytes of a change go out, so that an end as they are written puts that change back too.
void PrepareEmergencyReset();
// Whether the emergency give-back is armed; arms it again (after a stop gave the console back
// and the run continues). Async-signal-safe.
bool EmergencyArmed();
void ArmEmergencyGiveBack();
// Whether the run holds the console: a continue after a stop takes it again. Async-signal-safe.
bool ConsoleHeld();
// The console went away under the tool: give back what can be given back and end, as a
// hangup would.
[[noreturn]] void EndOnHangup();

// --- Each machine's primitives, in the order the take-over calls them --------------------

// Which devices are the keyboard and the display (opened where the standard streams are not
// the console): the first three facts.
void FindConsole(ConsoleFacts& facts);
// Turns the system's events into the run's (signals, or the console's control handler):
// breaks, size changes, and the ends that give the console back first. Safe to call again.
void CatchSystemEvents();
// The display's size, each at most 255; 80x25 where it reports none.
void DisplaySize(int& width, int& height);
// Records what the give-back puts back (settings, modes, code pages...), before any changes.
void RecordAsFound();
// Switches the console to the run's modes; the description frames are drawn with through
// the renderer (as plain lines where it has no cursor addressing), or nothing where the
// machine draws them its own way.
std::optional<TerminalCaps> TakeOverModes();
// Before the give-back: the answers still due to questions asked of the display.
void AwaitAnswersDue();
// What the give-back sends besides the renderer's (the keyboard flags popped).
std::string ModesGiveBackBytes();
// Writes bytes to the display; a display that is gone takes nothing.
void WriteDisplay(std::string_view bytes);
// The same from the emergency give-back: async-signal-safe, needs no memory.
void WriteDisplayNow(const char* bytes, size_t size);
// Puts back what RecordAsFound recorded, each only where it could be read. Async-signal-safe;
// needs no memory.
void PutBackAsFound();
// Puts the dispositions found at the take-over back (the console's handler may stay).
void StopCatchingSystemEvents();
// Closes the devices FindConsole opened; the machine's console as before the take-over.
void LetGoOfConsole();
// Whether the display changed its size since last asked, and its size then.
bool DisplayResized(int& width, int& height);
// Draws a frame the machine's own way, and sounds its bell (where it does not render).
void PresentOwnWay(const ScreenImage& image);
void RingOwnBell();

}  // namespace platform
