// renderer.h: turns ScreenImages into the fewest terminal bytes: a shadow of what the
// terminal shows, a diff against it drawn the cheapest way the cost model offers (cursor
// moves, runs, attribute changes, erases, characters deleted and inserted in place, and for
// scrolled rows the cheapest of redrawing and scrolling), the terminal's colours, cursor
// shapes and bell, and on a terminal smaller than the screen the part of it around the
// cursor. Writes into a buffer; the caller sends it.
#pragma once

#include <string>

#include "platform/screen_image.h"
#include "platform/terminal/renderer_state.h"
#include "platform/terminal/terminal_caps.h"

namespace platform {

// Sets up `r` for a terminal of the given description and size; nothing is sent yet.
void InitRenderer(Renderer& r, TerminalCaps caps, int term_width, int term_height);
// Paints from now on the PC's own black screen, for a terminal whose background is too
// light for the PC's colours: black and light grey are sent as colours like the others
// (on a terminal that erases and scrolls in its own background, every blank is written, and
// the rows a scroll brings in are written in full before the frame ends). The next frame
// repaints everything. Nothing changes without 8 colours or more.
void UseBlackScreen(Renderer& r);
// The terminal changed its size: the next frame repaints what fits.
void ResizeRenderer(Renderer& r, int term_width, int term_height);
// Someone else drew on the terminal (the run was stopped and continued): nothing of its
// state is known, and the next frame repaints everything.
void ForgetTerminalState(Renderer& r);
// Appends to r.out what brings the terminal from its shown state to `image`; sets
// image.scrolled back to 0. Appends nothing when nothing changed.
void RenderFrame(Renderer& r, ScreenImage& image);
// Appends a full repaint of the last frame (after a size change).
void RenderRepaint(Renderer& r);
// Appends the bell.
void RenderBell(Renderer& r);
// The bytes that give the terminal back: a reversed cell drawn as it is, attributes reset,
// full-screen scroll region, cursor where the last output ended, cursor visible, and its
// shape the terminal's own default where a shape was sent.
std::string RenderGiveBack(const Renderer& r);

}  // namespace platform
