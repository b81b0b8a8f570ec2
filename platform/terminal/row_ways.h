// row_ways.h: the ways the renderer draws the rows of a frame: a changed row by the cheapest
// of its changed cells alone, erased from its first change, or the rest of it shifted in place
// by characters deleted or inserted; and every row, the rest of the screen erased first from
// where that pays. Each way is tried where it may pay, and only where it is right.
#pragma once

#include <cstddef>

#include "platform/terminal/drawing.h"
#include "platform/terminal/renderer_state.h"

namespace platform {

// Where the cursor goes after a row is drawn, so that of two ways the one that leaves it
// nearer costs less; row -1: not known.
struct NextPlace {
  int row = -1, col = 0;
};

// Brings terminal row `row` to `want` (its first `width` cells) by the cheapest way, the
// move on to `next` counted in.
void DrawRowAs(Renderer& r, int row, const Cell* want, int width, NextPlace next = {});
// Draws every row the terminal shows of `image`; false (and given up) as soon as more than
// `limit` bytes are built, when a cheaper way is already known.
bool DrawRows(Renderer& r, const ScreenImage& image, size_t limit = kNoLimit);

}  // namespace platform
