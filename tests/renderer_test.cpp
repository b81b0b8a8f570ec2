// renderer_test.cpp: frames rendered for real terminal descriptions and played into a
// terminal emulator; the emulated screen must show every image exactly (on a smaller
// terminal, the part around the cursor), and the two cursor shapes must differ everywhere.
#include "platform/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace {

using platform::Cell;
using platform::ScreenImage;
using platform::TerminalCaps;

// A terminal emulator fed with the renderer's bytes.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = true;

  Emulator(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* self = static_cast<Emulator*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
      if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell CellAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state, &pos);
    return pos;
  }
};

// How a cell must look on a terminal of `caps`: PC colours in PC order, light grey and
// black as the terminal's own colours (on the black screen, as colours 7 and 0 like the
// others), bright as bold with 8 colours or none.
struct Look {
  bool blank;
  char32_t ch;
  int fg;  // -1: the terminal's own
  int bg;
  bool bold;
  bool blink;
};
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Look Expected(const TerminalCaps& caps, Cell c) {
  int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
  Look look{platform::IsBlankGlyph(c.ch), platform::Cp437ToUnicode(c.ch), -1, -1, false,
            (c.attr & 0x80) != 0 && !caps.blink.empty()};
  const bool own = !caps.black_screen;
  if (caps.colors >= 16) {
    look.fg = fg == 7 && own ? -1 : kAnsi[fg & 7] + (fg & 8);
  } else if (caps.colors == 8) {
    look.fg = (fg & 7) == 7 && own ? -1 : kAnsi[fg & 7];
    look.bold = fg >= 8;
  } else {
    look.bold = fg >= 8 && !caps.bold.empty();
  }
  if (caps.colors >= 8 && (bg != 0 || !own)) look.bg = kAnsi[bg];
  return look;
}

int IndexOf(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// What the terminal shows of the image: `rows` x `cols` from image row `top` and column
// `left` on (0-based), and whether the insert cursor is the cell under it in reverse video.
struct Window {
  int rows, cols;
  int top = 0, left = 0;
  bool reversed_cursor = false;
};

// Compares the emulated screen with the image as far as the window shows it; reports the
// first few differences.
void ExpectShows(const Emulator& emu, const ScreenImage& image, const TerminalCaps& caps,
                 const std::string& where, Window w) {
  int failures = 0;
  const int rows = std::min(w.rows, image.height), cols = std::min(w.cols, image.width);
  for (int r = 0; r < rows && failures < 3; ++r) {
    for (int c = 0; c < cols && failures < 3; ++c) {
      Cell cell = image.cells[static_cast<size_t>((r + w.top) * image.width + c + w.left)];
      Look want = Expected(caps, cell);
      VTermScreenCell got = emu.CellAt(r, c);
      bool got_blank = got.chars[0] == 0 || got.chars[0] == ' ';
      int got_bg = IndexOf(got.bg, false);
      bool reversed = w.reversed_cursor && image.cursor_visible && image.cursor_half_block &&
                      r == std::min(image.cursor_row - w.top, rows) - 1 &&
                      c == std::min(image.cursor_column - w.left, cols) - 1;
      bool ok = (got.attrs.reverse != 0) == reversed &&
                (want.blank ? got_blank && got_bg == want.bg
                            : got.chars[0] == want.ch && IndexOf(got.fg, true) == want.fg &&
                                  got_bg == want.bg && (got.attrs.bold != 0) == want.bold &&
                                  (got.attrs.blink != 0) == want.blink);
      if (!ok) {
        ++failures;
        ADD_FAILURE() << where << ": cell " << r + 1 << "," << c + 1 << " code " << int(cell.ch)
                      << " attr " << int(cell.attr) << " shows U+" << std::hex << got.chars[0]
                      << std::dec << " fg " << IndexOf(got.fg, true) << " bg " << got_bg
                      << " bold " << got.attrs.bold << " blink " << got.attrs.blink << " reverse "
                      << got.attrs.reverse;
      }
    }
  }
  if (!caps.civis.empty()) {
    EXPECT_EQ(emu.cursor_visible, image.cursor_visible) << where;
  }
  if (image.cursor_visible) {
    VTermPos pos = emu.Cursor();
    EXPECT_EQ(pos.row, std::min(image.cursor_row - w.top, rows) - 1) << where;
    EXPECT_EQ(pos.col, std::min(image.cursor_column - w.left, cols) - 1) << where;
    if (!caps.ss.empty()) {
      EXPECT_EQ(emu.cursor_shape, image.cursor_half_block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                          : VTERM_PROP_CURSORSHAPE_UNDERLINE)
          << where;
    }
  }
}

ScreenImage BlankImage(int width, int height) {
  ScreenImage image;
  image.width = width;
  image.height = height;
  image.cells.assign(static_cast<size_t>(width * height), Cell{});
  return image;
}

Cell& At(ScreenImage& image, int row, int col) {
  return image.cells[static_cast<size_t>((row - 1) * image.width + (col - 1))];
}

void Put(ScreenImage& image, int row, int col, std::string_view text, uint8_t attr) {
  for (char ch : text) {
    if (col > image.width) break;
    At(image, row, col++) = Cell{static_cast<uint8_t>(ch), attr};
  }
}

void Clear(ScreenImage& image, uint8_t attr) {
  for (Cell& c : image.cells) c = Cell{' ', attr};
  image.scrolled = 0;
}

// Rows 1..height-1 up by one, as the text screen scrolls its region.
void ScrollRegion(ScreenImage& image, uint8_t attr) {
  for (int row = 1; row < image.height - 1; ++row) {
    for (int col = 1; col <= image.width; ++col) At(image, row, col) = At(image, row + 1, col);
  }
  for (int col = 1; col <= image.width; ++col) At(image, image.height - 1, col) = Cell{' ', attr};
  ++image.scrolled;
}

void Cursor(ScreenImage& image, int row, int col, bool visible, bool half = false) {
  image.cursor_row = row;
  image.cursor_column = col;
  image.cursor_visible = visible;
  image.cursor_half_block = half;
}

// The terminal descriptions the frames are played for.
struct Terminal {
  const char* label;
  std::function<TerminalCaps()> caps;
};
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.label; }
TerminalCaps Named(const char* name) {
  TerminalCaps caps;
  EXPECT_TRUE(platform::LoadTerminalCaps(name, caps)) << name;
  return caps;
}
// The same terminal with the PC's black screen painted on it.
TerminalCaps BlackScreen(TerminalCaps caps) {
  caps.black_screen = true;
  return caps;
}
const Terminal kTerminals[] = {
    {"xterm-256color", [] { return Named("xterm-256color"); }},
    {"screen", [] { return Named("screen"); }},
    {"linux", [] { return Named("linux"); }},
    {"vt100", [] { return Named("vt100"); }},
    {"fallback", [] { return platform::FallbackTerminalCaps(); }},
    {"xterm-256color without csr", [] {
       TerminalCaps caps = Named("xterm-256color");
       caps.csr.clear();
       return caps;
     }},
    {"ansi without csr", [] { return Named("ansi"); }},  // am without xenl, no csr, no rmam
    // The black screen where erasing fills with the current background, and where it
    // does not (every cell written), with 8 colours and the insert cursor in reverse video.
    {"xterm-256color black screen", [] { return BlackScreen(Named("xterm-256color")); }},
    {"xterm black screen", [] { return BlackScreen(Named("xterm")); }},
    {"screen black screen", [] { return BlackScreen(Named("screen")); }},
    {"fallback black screen", [] { return BlackScreen(platform::FallbackTerminalCaps()); }},
};

// One scripted run: edits applied to the image, a frame after each.
struct Script {
  const char* name;
  std::vector<std::function<void(ScreenImage&)>> steps;
};

std::string Line(int n) { return "line " + std::to_string(n) + " of the scrolling text"; }

const Script kScripts[] = {
    {"loading, then the title and the question",
     {[](ScreenImage& s) {
        Clear(s, 7);
        Put(s, 1, 1, "Loading program, please wait...", 7);
        Cursor(s, 2, 1, false);
      },
      [](ScreenImage& s) {
        Clear(s, 7);
        Put(s, 1, 22, "------------------------------------", 14);
        Put(s, 2, 22, "CRITTER BREEDING COMPATABILITY INDEX", 14);
        Put(s, 3, 22, "------------------------------------", 14);
        Put(s, 5, 1, "Please enter the number of the CRITTER that you would like", 7);
        Put(s, 6, 1, "to breed, and press Enter. 252 to quit. ", 7);
        Cursor(s, 6, 41, true);
      },
      [](ScreenImage& s) {
        Put(s, 6, 41, "2", 7);
        Cursor(s, 6, 42, true);
      },
      [](ScreenImage& s) {
        Put(s, 6, 42, "5", 7);
        Cursor(s, 6, 43, true, true);
      },
      [](ScreenImage& s) {
        Put(s, 6, 42, " ", 7);
        Cursor(s, 6, 42, true, true);
      }}},
    {"line ends at the bottom scroll the region, the bottom row stays",
     {[](ScreenImage& s) {
        Clear(s, 7);
        for (int row = 1; row <= 24; ++row) Put(s, row, 1, Line(row), row % 2 ? 7 : 14);
        Put(s, 25, 1, "1       2       3       4", 7);
        Cursor(s, 24, 30, true);
      },
      [](ScreenImage& s) {
        ScrollRegion(s, 7);
        Put(s, 24, 1, Line(25), 7);
        Cursor(s, 24, 12, true);
      },
      [](ScreenImage& s) {
        for (int k = 0; k < 3; ++k) ScrollRegion(s, 7);
        Put(s, 24, 1, Line(28), 0x1e);
        Cursor(s, 24, 1, true);
      },
      [](ScreenImage& s) {
        ScrollRegion(s, 0x10);  // blanks in a background colour
        Cursor(s, 24, 1, true);
      },
      [](ScreenImage& s) {
        for (int k = 0; k < 30; ++k) ScrollRegion(s, 7);  // more than the region holds
        Put(s, 10, 5, "after a long scroll", 7);
      }}},
    {"every attribute, every code",
     {[](ScreenImage& s) {
        Clear(s, 7);
        for (int a = 0; a < 256; ++a) Put(s, 1 + a / 16, 1 + a % 16 * 2, "A", static_cast<uint8_t>(a));
        for (int a = 0; a < 128; a += 16) Put(s, 17, 40 + a / 16, " ", static_cast<uint8_t>(a));
        Cursor(s, 1, 1, false);
      },
      [](ScreenImage& s) {
        Clear(s, 7);
        for (int code = 0; code < 256; ++code) {
          At(s, 1 + code / 64, 1 + code % 64) = Cell{static_cast<uint8_t>(code), 7};
        }
      }}},
    {"the corners and the last column",
     {[](ScreenImage& s) {
        Clear(s, 7);
        Put(s, 25, 80, "Z", 14);
        Put(s, 24, 80, "Y", 7);
        Put(s, 1, 80, "X", 0x4f);
        Cursor(s, 24, 80, true);
      },
      [](ScreenImage& s) {
        ScrollRegion(s, 7);
        Put(s, 24, 75, "abcdef", 7);
        Cursor(s, 25, 80, true, true);
      }}},
    {"cursor shapes and visibility",
     {[](ScreenImage& s) { Cursor(s, 3, 3, true); }, [](ScreenImage& s) { Cursor(s, 3, 4, true, true); },
      [](ScreenImage& s) { Cursor(s, 3, 4, false, true); },
      [](ScreenImage& s) { Cursor(s, 10, 1, true, false); }}},
};

class RendererTest : public ::testing::TestWithParam<Terminal> {
 protected:
  static constexpr int kWidth = 80, kHeight = 25;
  platform::Renderer renderer;
  Emulator emulator{kHeight, kWidth};
  TerminalCaps caps;

  void SetUp() override {
    caps = GetParam().caps();
    platform::InitRenderer(renderer, caps, kWidth, kHeight);
  }
  // Renders the image, plays the bytes, and checks the screen.
  void Show(ScreenImage& image, const std::string& where) {
    platform::RenderFrame(renderer, image);
    emulator.Feed(renderer.out);
    renderer.out.clear();
    ExpectShows(emulator, image, caps, where, Full());
  }
  Window Full() const { return Window{kHeight, kWidth, 0, 0, renderer.reverse_cursor}; }
  // Plays what the renderer has built so far.
  void Play() {
    emulator.Feed(renderer.out);
    renderer.out.clear();
  }
};

TEST_P(RendererTest, ScriptedFramesShowExactly) {
  for (const Script& script : kScripts) {
    ScreenImage image = BlankImage(kWidth, kHeight);
    for (size_t i = 0; i < script.steps.size(); ++i) {
      script.steps[i](image);
      Show(image, std::string(script.name) + ", step " + std::to_string(i + 1));
    }
  }
}

TEST_P(RendererTest, RandomEditsAndScrollsShowExactly) {
  std::mt19937 random(12345);
  ScreenImage image = BlankImage(kWidth, kHeight);
  Clear(image, 7);
  for (int frame = 0; frame < 300; ++frame) {
    int edits = static_cast<int>(random() % 40);
    uint8_t attr = static_cast<uint8_t>(random() % 4 == 0 ? random() : 7);
    for (int k = 0; k < edits; ++k) {
      int row = 1 + static_cast<int>(random() % kHeight);
      int col = 1 + static_cast<int>(random() % kWidth);
      uint8_t ch = static_cast<uint8_t>(random() % 3 == 0 ? ' ' : random());
      At(image, row, col) = Cell{ch, random() % 2 ? attr : static_cast<uint8_t>(random())};
    }
    if (random() % 3 == 0) {
      int n = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < n; ++k) ScrollRegion(image, random() % 4 ? 7 : static_cast<uint8_t>(random()));
    }
    Cursor(image, 1 + static_cast<int>(random() % kHeight), 1 + static_cast<int>(random() % kWidth),
           random() % 4 != 0, random() % 2 == 0);
    Show(image, "frame " + std::to_string(frame));
    if (HasFailure()) return;
  }
}

TEST_P(RendererTest, UnchangedFrameSendsNothing) {
  ScreenImage image = BlankImage(kWidth, kHeight);
  kScripts[0].steps[0](image);
  kScripts[0].steps[1](image);
  Show(image, "first");
  platform::RenderFrame(renderer, image);
  EXPECT_EQ(renderer.out, "");
}

// A smaller terminal shows the part of the screen around the cursor, follows the cursor
// as it moves, and the whole screen again once it is large enough.
TEST_P(RendererTest, SmallerTerminalShowsThePartAroundTheCursor) {
  ScreenImage image = BlankImage(kWidth, kHeight);
  for (int row = 1; row <= kHeight; ++row) Put(image, row, 1, Line(row) + " " + Line(row), 0x1f);
  Cursor(image, 24, 70, true);
  Show(image, "before");
  // Shrink: the emulator and the renderer take the new size; the last frame is repainted
  // with rows 5-24 and columns 11-70, so that the cursor shows.
  vterm_set_size(emulator.vt, 20, 60);
  platform::ResizeRenderer(renderer, 60, 20);
  platform::RenderRepaint(renderer);
  Play();
  ExpectShows(emulator, image, caps, "after shrinking", Window{20, 60, 4, 10, renderer.reverse_cursor});
  ScrollRegion(image, 7);
  platform::RenderFrame(renderer, image);
  Play();
  ExpectShows(emulator, image, caps, "scrolled while small", Window{20, 60, 4, 10, renderer.reverse_cursor});
  // The cursor goes up and left, in insert mode: the view follows it.
  Cursor(image, 2, 3, true, true);
  platform::RenderFrame(renderer, image);
  Play();
  ExpectShows(emulator, image, caps, "followed the cursor", Window{20, 60, 1, 2, renderer.reverse_cursor});
  vterm_set_size(emulator.vt, kHeight, kWidth);
  platform::ResizeRenderer(renderer, kWidth, kHeight);
  platform::RenderRepaint(renderer);
  Play();
  ExpectShows(emulator, image, caps, "grown back", Full());
}

// Overwrite and insert look different on every terminal: by the cursor's shape, its
// blinking, the Linux console's cursor code, the screen program's very visible cursor, or
// the cell under the cursor in reverse video.
TEST_P(RendererTest, InsertAndOverwriteCursorsLookDifferent) {
  std::string sent;
  auto look = [&](bool insert) {
    ScreenImage image = BlankImage(kWidth, kHeight);
    Put(image, 6, 1, "to breed, and press Enter. 252 to quit. 25", 7);
    Cursor(image, 6, 42, true, insert);
    platform::RenderFrame(renderer, image);
    sent += renderer.out;
    Play();
    // The last cursor code of the Linux console or the screen program.
    std::string last_code;
    size_t last_at = 0;
    for (const char* code : {"?0c", "?2c", "?4c", "34h", "34l"}) {
      size_t at = sent.rfind(std::string("\x1b[") + code);
      if (at != std::string::npos && (last_code.empty() || at > last_at)) {
        last_code = code;
        last_at = at;
      }
    }
    VTermScreenCell under = emulator.CellAt(5, 41);
    return std::to_string(emulator.cursor_shape) + " blink " + std::to_string(emulator.cursor_blink) +
           " reverse " + std::to_string(under.attrs.reverse) + " code " + last_code;
  };
  std::string overwrite = look(false);
  std::string insert = look(true);
  EXPECT_NE(overwrite, insert);
  EXPECT_EQ(look(false), overwrite) << "back to overwrite";
  // Given back, no cell stays reversed and the shape is the terminal's own again.
  look(true);
  emulator.Feed(platform::RenderGiveBack(renderer));
  EXPECT_FALSE(emulator.CellAt(5, 41).attrs.reverse);
  EXPECT_EQ(emulator.CellAt(5, 41).chars[0], static_cast<uint32_t>('5'));
}

TEST_P(RendererTest, GiveBackResetsPenRegionAndCursor) {
  ScreenImage image = BlankImage(kWidth, kHeight);
  Clear(image, 7);
  for (int row = 1; row <= kHeight; ++row) Put(image, row, 1, Line(row), 0x9e);
  Cursor(image, 12, 7, true, true);
  Show(image, "drawn");
  ScrollRegion(image, 0x30);  // the region is set and a colour is in use
  Cursor(image, 24, 9, false);
  Show(image, "scrolled");
  emulator.Feed(platform::RenderGiveBack(renderer));
  VTermPos pos = emulator.Cursor();
  EXPECT_EQ(pos.row, 23);
  EXPECT_EQ(pos.col, 8);
  EXPECT_TRUE(emulator.cursor_visible);
  // Plain text now has the terminal's own colours, and a line feed on the last row moves
  // the whole screen (the bottom row included) up.
  emulator.Feed("X\x1b[25;1H\n");
  VTermScreenCell x = emulator.CellAt(22, 8);
  EXPECT_EQ(x.chars[0], static_cast<uint32_t>('X'));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&x.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&x.bg));
  EXPECT_FALSE(x.attrs.blink);
  EXPECT_EQ(emulator.CellAt(23, 0).chars[0], static_cast<uint32_t>('l'));  // old row 25
}

// The black screen chosen after frames were drawn in the terminal's own colours (the
// background's answer comes after the first frame): everything is drawn again at once,
// and later frames go on from there. Without colours nothing changes.
class BlackScreenLater : public RendererTest {};
TEST_P(BlackScreenLater, RepaintsEverything) {
  ScreenImage image = BlankImage(kWidth, kHeight);
  kScripts[0].steps[0](image);
  Show(image, "loading, terminal's colours");
  platform::UseBlackScreen(renderer);
  platform::RenderRepaint(renderer);
  Play();
  TerminalCaps painted = caps;
  painted.black_screen = caps.colors >= 8;
  ExpectShows(emulator, image, painted, "repainted", Full());
  for (size_t i = 1; i < kScripts[0].steps.size(); ++i) {
    kScripts[0].steps[i](image);
    platform::RenderFrame(renderer, image);
    Play();
    ExpectShows(emulator, image, painted, "step " + std::to_string(i + 1), Full());
  }
}

// Where erasing leaves the terminal's own background, the black screen is never erased,
// cleared or scrolled by the terminal: those would show that background's holes (the
// emulator here fills with the current background either way, so the bytes tell).
class BlackScreenWithoutErasing : public RendererTest {};
TEST_P(BlackScreenWithoutErasing, IsNeverErasedClearedOrScrolled) {
  std::string sent;
  for (const Script& script : kScripts) {
    ScreenImage image = BlankImage(kWidth, kHeight);
    for (const auto& step : script.steps) {
      step(image);
      platform::RenderFrame(renderer, image);
      sent += renderer.out;
      Play();
    }
  }
  ASSERT_FALSE(caps.erases_with_background);
  for (const std::string& erase : {caps.el, caps.clear, platform::Expand(caps.csr, 0, kHeight - 2)}) {
    if (!erase.empty()) {
      EXPECT_EQ(sent.find(erase), std::string::npos) << ::testing::PrintToString(erase);
    }
  }
}

TEST(RendererGiveBack, NothingDrawnGivesNothingBack) {
  platform::Renderer renderer;
  platform::InitRenderer(renderer, platform::FallbackTerminalCaps(), 80, 25);
  EXPECT_EQ(platform::RenderGiveBack(renderer), "");
}

// A test name from a terminal's label.
std::string LabelName(const ::testing::TestParamInfo<Terminal>& info) {
  std::string name = info.param.label;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}
INSTANTIATE_TEST_SUITE_P(Terminals, RendererTest, ::testing::ValuesIn(kTerminals), LabelName);
// The terminals drawn in their own colours at first (vt100: none to choose).
INSTANTIATE_TEST_SUITE_P(Terminals, BlackScreenLater,
                         ::testing::Values(kTerminals[0], kTerminals[1], kTerminals[2], kTerminals[3],
                                           kTerminals[4], kTerminals[6]),
                         LabelName);
const Terminal kWithoutErasing[] = {
    {"screen black screen", [] { return BlackScreen(Named("screen")); }},
    {"fallback black screen", [] { return BlackScreen(platform::FallbackTerminalCaps()); }},
    {"ansi black screen", [] { return BlackScreen(Named("ansi")); }},
};
INSTANTIATE_TEST_SUITE_P(Terminals, BlackScreenWithoutErasing, ::testing::ValuesIn(kWithoutErasing),
                         LabelName);

}  // namespace
