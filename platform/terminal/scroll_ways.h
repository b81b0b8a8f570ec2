// scroll_ways.h: the ways the renderer draws a whole frame: where its rows scrolled, by the
// cheapest of not scrolling, scrolling first and scrolling as the text flows (row_ways.h
// draws the rows), and where they did not, row by row.
#pragma once

#include "platform/terminal/renderer_state.h"

namespace platform {

// Draws the frame by the way that costs the fewest bytes.
void DrawCheapestWay(Renderer& r, const ScreenImage& image);

}  // namespace platform
