// line_renderer.h: ScreenImages as plain lines, for a terminal whose description has no
// cursor addressing (a dumb terminal, an editor's shell buffer): each row's text written once
// the cursor has passed it, line after line, as redirected output has them; on the line the
// cursor stands on, what changes (typing, editing) is written again from its first change,
// back to it by a carriage return. Never an escape sequence; no colour, cursor shape or
// scroll region. Writes into a buffer; the caller sends it.
#pragma once

#include <string>
#include <vector>

#include "platform/screen_image.h"

namespace platform {

struct LineRenderer {
  int term_width = 80;
  bool wraps_at_once = false;        // writing the last column moves to the next line at
                                     //   once (auto margins without the deferred wrap)
  int row = -1;                      // the image row (0-based) the terminal's line shows;
                                     //   -1 before the first frame
  int column = 0;                    // the terminal's cursor on that line
  std::vector<std::string> written;  // per image row, the codes written for it, blanks cut;
                                     //   the rows above `row` as they were when left
  ScreenImage last;                  // the last frame, written again after a continue
  std::string out;                   // the bytes built so far
};

// Sets up `r` for a terminal `term_width` wide; nothing is sent yet.
void InitLineRenderer(LineRenderer& r, int term_width, bool wraps_at_once);
// Appends to r.out what brings the terminal's lines up to `image`: the rows the cursor has
// come to, and the changes on its row; sets image.scrolled back to 0.
void RenderLines(LineRenderer& r, ScreenImage& image);
// The terminal is `term_width` wide from now on (what is written stays as it is).
void ResizeLines(LineRenderer& r, int term_width);
// Someone else wrote on the terminal (the run was stopped and continued): the cursor's row
// of the last frame is written again, on the line the terminal is on.
void RenderLinesAgain(LineRenderer& r);
// Appends the bell.
void RenderLineBell(LineRenderer& r);
// The bytes that give the terminal back: a line end where the cursor stands past the first
// column, so that what follows starts on a line of its own.
std::string LinesGiveBack(const LineRenderer& r);

}  // namespace platform
