// host.h: what the web machine asks of the JavaScript around it, the page or node: whether
// there is a page, the frame painted and the bell sounded there, its key events awaited and
// taken one by one, the printout handed to its printer panel, and the run's end made known.
// For platform/web/*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen_image.h"
#include "platform/web/browser_keys.h"

namespace platform::web {

// Where the page's program is taken to lie: its data is embedded beside it, so that a data
// file of the user's in the current directory (the file system's root) comes first.
inline constexpr const char* kPageProgram = "/page/nestmate";

// Whether the run has a page around it (a screen and a keyboard); false under node.
bool HostHasPage();
// Paints `image` on the page's screen: its cells as glyphs with their attributes, and the
// cursor where it is visible.
void HostPaint(const ScreenImage& image);
// Sounds the page's bell.
void HostBell();
// Waits until the page has a key event or `timeout_ms` passed (-1: no end), the page going
// on meanwhile; whether an event is there.
bool HostAwaitKeyEvent(int timeout_ms);
// Takes the page's oldest key event into `event`; false when none is waiting.
bool HostTakeKeyEvent(BrowserKeyEvent& event);
// Hands one printed byte to the page's printer panel, with the glyph it shows there.
void HostPrint(uint8_t byte);
// Sleeps `ms` milliseconds, the page going on meanwhile.
void HostSleep(int ms);
// Ends the run with `status`: the page shows it; node ends with it.
[[noreturn]] void HostExit(int status);

}  // namespace platform::web
