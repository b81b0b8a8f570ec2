// renderer_state.h: the renderer's state: the shadow of what the terminal shows, what is
// known of its cursor, pen, scroll region and cursor look, the last image, the bytes built,
// and what is made once from the terminal's description (the rendered attributes, the
// colour and shape strings, the cursor moves and the edits of the cost model).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_image.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_edits.h"

namespace platform {

struct Renderer {
  TerminalCaps caps;
  int term_width = 80;            // the terminal's size now; frames are clipped to it
  int term_height = 25;
  int width = 0;                  // the size of what is drawn (the image, or the part of it
  int height = 0;                 //   that a smaller terminal shows), from the first frame on
  int view_row = 0;               // the image's first row and column drawn (0-based) where
  int view_column = 0;            //   the terminal is smaller than the image
  std::vector<Cell> shown;        // what the terminal shows, in image coordinates
  std::vector<uint8_t> row_known; // per row: `shown` holds what the terminal shows there
  bool repaint_all = true;        // the next frame clears the terminal and draws it all
  int region_bottom = -1;         // the last row (0-based) of the scroll region set on the
                                  //   terminal, which starts at row 0; -1: none (the full screen)
  bool reset_region = false;      // the region must go back to the full screen first
  int cur_row = -1;               // the terminal's cursor (0-based); -1 unknown
  int cur_col = -1;
  bool wrap_pending = false;      // the cursor stands in the last column with the wrap deferred
  int pen = -1;                   // the rendered attributes the terminal draws with; -1 unknown
  bool reset_sent = false;        // a full attribute reset went out, so the short one will do
  int erase_pen = -1;             // the pen erases are sent with: the terminal's own colours,
                                  //   or the black screen's where erasing fills with it
  bool fill_unknown = false;      // what a scroll or a shift brings in shows the terminal's own
                                  //   background, which no cell has (the black screen without
                                  //   bce): it is written again in the same frame
  int cursor_visible = -1;        // -1 unknown, 0 hidden, 1 shown
  int cursor_shape = -1;          // -1 unknown, 0 underline, 1 lower half block
  bool shape_sent = false;        // a cursor shape was sent, so it is put back at the end
  bool reverse_cursor = false;    // the insert cursor is shown as the cell under it in reverse
                                  //   video (the terminal has no second cursor shape)
  int reversed_row = -1;          // the cell now shown so (0-based); -1 none
  int reversed_col = -1;
  int end_row = -1;               // where the last frame left the cursor (0-based)
  int end_col = -1;
  ScreenImage last;               // the last image, for a repaint after a size change
  std::string out;                // the bytes built so far

  // Precomputed from caps (see InitRenderer): rendered attributes per PC attribute, the
  // colour strings, and lazily filled caches of expanded cursor moves and edits.
  uint16_t rendered[256] = {};
  mutable ExpansionCache fg_seq;   // the colour strings by index, each made when first sent
  mutable ExpansionCache bg_seq;   //   (making all of them cost a tenth of the start-up)
  std::array<std::string, 2> shape_seq;
  std::string short_sgr0;         // the reset without the character-set part nothing here changes
  CursorMoves moves;
  TerminalEdits edits;            // the cost model's edits, as far as this terminal may use them
};

}  // namespace platform
