// renderer_test.cpp: frames rendered for real terminal descriptions and played into a
// terminal emulator; the emulated screen, read as a terminal of that description shows it
// (with or without bce), must show every image exactly (on a smaller terminal, the part
// around the cursor), and the two cursor shapes must differ everywhere.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "emulated_screen.h"
#include "platform/posix/terminfo.h"

namespace {

using emulated::CellFaults;
using emulated::CursorFaults;
using emulated::Emulator;
using emulated::Window;
using platform::Cell;
using platform::ScreenImage;
using platform::TerminalCaps;

// Bytes with their control characters spelled out, for messages.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) out += "\\E";
    else if (c < 0x20) out += "^" + std::string(1, static_cast<char>(c + 64));
    else out += static_cast<char>(c);
  }
  return out;
}

// Compares the emulated screen with the image as far as the window shows it, and the
// cursor; reports the first few differences.
void ExpectShows(const Emulator& emu, const ScreenImage& image, const TerminalCaps& caps,
                 const std::string& where, Window w) {
  for (const std::string& fault : CellFaults(emu, image, caps, w)) ADD_FAILURE() << where << ": " << fault;
  for (const std::string& fault : CursorFaults(emu, image, caps, w)) ADD_FAILURE() << where << ": " << fault;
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
    {"xterm-256color", [] { return Named("xterm-256color"); }},  // rep, indn, hpa, vpa, csr
    {"xterm", [] { return Named("xterm"); }},                    // the same with 8 colours
    {"screen", [] { return Named("screen"); }},                  // no rep, no bce
    {"tmux-256color", [] { return Named("tmux-256color"); }},    // no rep, cuu1 is RI
    {"linux", [] { return Named("linux"); }},                    // no rep, no indn
    {"vt100", [] { return Named("vt100"); }},                    // no hpa, vpa, indn, rep, colours
    {"fallback", [] { return platform::FallbackTerminalCaps(); }},
    {"xterm-256color without csr", [] {
       TerminalCaps caps = Named("xterm-256color");
       caps.csr.clear();
       return caps;
     }},
    {"xterm-256color without rep, indn, hpa or csr", [] {
       TerminalCaps caps = Named("xterm-256color");
       caps.rep.clear();
       caps.indn.clear();
       caps.hpa.clear();
       caps.csr.clear();
       return caps;
     }},
    {"ansi without csr", [] { return Named("ansi"); }},  // am without xenl, no csr, no rmam, rep
};
// The black screen where erasing fills with the current background, and where it does not
// (every cell written), with 256 and 8 colours and the insert cursor in reverse video.
const Terminal kBlackScreenTerminals[] = {
    {"xterm-256color black screen", [] { return BlackScreen(Named("xterm-256color")); }},
    {"xterm black screen", [] { return BlackScreen(Named("xterm")); }},
    {"screen black screen", [] { return BlackScreen(Named("screen")); }},
    {"tmux-256color black screen", [] { return BlackScreen(Named("tmux-256color")); }},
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
    {"runs of one glyph, multi-byte ones too, up to and touching the margin",
     {[](ScreenImage& s) {
        Clear(s, 7);
        Cursor(s, 25, 1, false);
        for (int row = 1; row <= 24; ++row) {
          // A run of 8 to 80 cells ending in a column from 73 to 80, of ASCII, a
          // three-byte box glyph, a two-byte letter and blanks in a colour.
          static const uint8_t kGlyphs[] = {'-', 0xCD, 0x82, ' '};
          int end = 73 + row % 8, length = std::min(8 + row * 3, end);
          uint8_t attr = row % 4 == 3 ? 0x1e : 14;
          Put(s, row, end - length + 1, std::string(static_cast<size_t>(length), char(kGlyphs[row % 4])), attr);
        }
      },
      [](ScreenImage& s) {
        // Runs over runs: the same glyph again in part, another one in part.
        for (int row = 1; row <= 24; row += 2) Put(s, row, 30, std::string(40, char(0xCD)), 14);
        Put(s, 25, 1, std::string(79, '='), 7);
      }}},
    {"characters deleted and inserted in every row, in the scroll region and below it",
     {[](ScreenImage& s) {
        Clear(s, 7);
        for (int row = 1; row <= 25; ++row) Put(s, row, 1, Line(row) + " / " + Line(row + 50) + " / " + Line(row), 7);
        Cursor(s, 24, 1, true);
      },
      [](ScreenImage& s) {
        ScrollRegion(s, 7);  // the region is set from here on
        Put(s, 24, 1, Line(99) + " + " + Line(98) + " + " + Line(97), 7);
      },
      [](ScreenImage& s) {
        for (int row = 1; row <= 25; ++row) {
          for (int col = 10; col < 80; ++col) At(s, row, col) = At(s, row, col + 1);
          At(s, row, 80) = Cell{' ', 7};
        }
      },
      [](ScreenImage& s) {
        for (int row = 1; row <= 25; ++row) {
          for (int col = 80; col > 5; --col) At(s, row, col) = At(s, row, col - 1);
          At(s, row, 5) = Cell{'X', 0x1e};
        }
      },
      [](ScreenImage& s) {
        for (int row = 24; row <= 25; ++row) {
          for (int col = 1; col <= 77; ++col) At(s, row, col) = At(s, row, col + 3);
          Put(s, row, 78, "   ", 0x10);
        }
      }}},
    {"the rest of the screen blanked under a cursor that stays where it was",
     {[](ScreenImage& s) {
        Clear(s, 7);
        for (int row = 5; row <= 15; ++row) Put(s, row, 1, Line(row) + " " + Line(row), 7);
        Cursor(s, 20, 42, true, true);  // on a blank row
      },
      [](ScreenImage& s) {
        for (int row = 8; row <= 15; ++row) Put(s, row, 1, std::string(80, ' '), 7);
        Put(s, 8, 1, "kept", 7);
      }}},
};

// --- the tool's own screens -------------------------------------------------------------

const std::string kQuestion = "Please enter the number of the CRITTER that you would like";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
const std::string kInvalid = "Invalid number. Please try again.";

// Where text goes on, from the image's cursor: the screen's line end goes down a row, or
// scrolls rows 1-24 on row 24; a character past column 80 goes to the next row first.
struct Flow {
  int row, col;
};
Flow FlowAt(const ScreenImage& s) { return {s.cursor_row, s.cursor_column}; }
void LineEnd(ScreenImage& s, Flow& f) {
  f.col = 1;
  if (f.row >= s.height - 1) {
    ScrollRegion(s, 7);
    f.row = s.height - 1;
  } else {
    ++f.row;
  }
}
void Write(ScreenImage& s, Flow& f, std::string_view text, uint8_t attr = 7) {
  for (char ch : text) {
    if (f.col > s.width) LineEnd(s, f);
    At(s, f.row, f.col++) = Cell{static_cast<uint8_t>(ch), attr};
  }
}
// Shows the cursor where text goes on; the entry's cursor goes to the next row (and so
// scrolls) once a row is full.
void ShowFlow(ScreenImage& s, Flow& f) {
  if (f.col > s.width) LineEnd(s, f);
  Cursor(s, f.row, f.col, true);
}

// The title drawn after the loading message, and the first question.
void TitleAndQuestion(ScreenImage& s) {
  Clear(s, 7);
  for (int row : {1, 3}) Put(s, row, 22, std::string(36, '-'), 14);
  Put(s, 2, 22, "CRITTER BREEDING COMPATABILITY INDEX", 14);
  Put(s, 5, 1, kQuestion, 7);
  Put(s, 6, 1, kPrompt, 7);
  Cursor(s, 6, 41, true);
}

// One key typed at the entry: its character where the cursor is.
std::function<void(ScreenImage&)> Key(char ch) {
  return [ch](ScreenImage& s) {
    Flow f = FlowAt(s);
    Write(s, f, std::string(1, ch));
    ShowFlow(s, f);
  };
}

// The end of a line of its own, an empty line, then the question and its prompt.
void NextQuestion(ScreenImage& s, Flow& f) {
  LineEnd(s, f);
  LineEnd(s, f);
  Write(s, f, kQuestion);
  LineEnd(s, f);
  Write(s, f, kPrompt);
  ShowFlow(s, f);
}

// Enter after an invalid number: the answer's line end, an empty line, the message, an
// empty line, the question and the prompt (five line ends).
void InvalidAnswer(ScreenImage& s) {
  Flow f = FlowAt(s);
  LineEnd(s, f);
  LineEnd(s, f);
  Write(s, f, kInvalid);
  NextQuestion(s, f);
}

// Enter after a kind number: a partner list of `lines` lines of five entries, then the
// printout question.
std::function<void(ScreenImage&)> PartnerList(int lines) {
  return [lines](ScreenImage& s) {
    Flow f = FlowAt(s);
    LineEnd(s, f);
    LineEnd(s, f);
    Write(s, f, "Your Kind147     can be bred with the following CRITTER:");
    for (int line = 0; line < lines; ++line) {
      LineEnd(s, f);
      for (int k = 0; k < 5; ++k) {
        char entry[32];
        int kind = line * 13 + k * 3 + 1;
        std::snprintf(entry, sizeof entry, "%3d %-10s", kind, ("Kind" + std::to_string(kind)).c_str());
        f.col = 1 + 16 * k;
        Write(s, f, entry);
      }
    }
    LineEnd(s, f);
    Write(s, f, "Would you like a printout (y/n)? ");
    ShowFlow(s, f);
  };
}

// Enter after the printout question answered "n": its line end, an empty line, the
// question and the prompt.
void NoPrintout(ScreenImage& s) {
  Flow f = FlowAt(s);
  NextQuestion(s, f);
}

// The line editor's entry on the screen: its text from (row, column), wrapping at the
// margin, and its cursor; the rows of the region scroll up where the text or the cursor
// would pass row 24 (the entry's first row going up with them).
struct Entry {
  int row = 6, column = 41;
  std::string text;
  size_t cursor = 0;
};

// Where position `index` of the entry stands on the screen.
Flow EntryCell(const ScreenImage& s, const Entry& e, size_t index) {
  long linear = e.column - 1 + static_cast<long>(index);
  return {e.row + static_cast<int>(linear / s.width), static_cast<int>(linear % s.width) + 1};
}

// One editing key: `edit` changes the text and the cursor; the screen then shows the text,
// blanks where a longer text stood, and the cursor.
std::function<void(ScreenImage&)> EditKey(std::shared_ptr<Entry> entry, std::function<void(Entry&)> edit) {
  return [entry, edit](ScreenImage& s) {
    Entry& e = *entry;
    size_t old_length = e.text.size();
    edit(e);
    size_t cells = std::max({old_length, e.text.size(), e.cursor + 1});
    while (EntryCell(s, e, cells - 1).row > s.height - 1 || EntryCell(s, e, e.cursor).row > s.height - 1) {
      ScrollRegion(s, 7);
      --e.row;
    }
    for (size_t i = 0; i < std::max(old_length, e.text.size()); ++i) {
      Flow at = EntryCell(s, e, i);
      if (at.row >= 1) At(s, at.row, at.col) = Cell{static_cast<uint8_t>(i < e.text.size() ? e.text[i] : ' '), 7};
    }
    Flow at = EntryCell(s, e, e.cursor);
    Cursor(s, at.row, at.col, true, s.cursor_half_block);
  };
}

// The keys of the line editor as edits of the entry.
struct Keys {
  std::shared_ptr<Entry> entry = std::make_shared<Entry>();
  auto Type(const std::string& chars, bool insert = false) {
    return EditKey(entry, [chars, insert](Entry& e) {
      if (insert) e.text.insert(e.cursor, chars);
      else e.text.replace(e.cursor, std::min(chars.size(), e.text.size() - e.cursor), chars);
      e.cursor += chars.size();
    });
  }
  auto Delete() {  // Del: the character under the cursor
    return EditKey(entry, [](Entry& e) { e.text.erase(e.cursor, 1); });
  }
  auto Backspace() {
    return EditKey(entry, [](Entry& e) { e.text.erase(e.cursor > 0 ? --e.cursor : 0, 1); });
  }
  auto MoveTo(size_t index) {
    return EditKey(entry, [index](Entry& e) { e.cursor = std::min(index, e.text.size()); });
  }
  auto DeleteToEnd() {
    return EditKey(entry, [](Entry& e) { e.text.erase(e.cursor); });
  }
  auto Clear() {
    return EditKey(entry, [](Entry& e) { e.text.clear(), e.cursor = 0; });
  }
  static std::function<void(ScreenImage&)> InsertMode(bool on) {
    return [on](ScreenImage& s) { s.cursor_half_block = on; };
  }
};

// A 200-character entry that crosses rows 6 to 8, edited in place: characters deleted and
// inserted at its start, inside it and at row ends, a tab inserted, its end deleted, cleared.
Script LongEntryEdits(const char* name, int first_row) {
  Keys k;
  k.entry->row = first_row;
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  Script script{name, {TitleAndQuestion}};
  if (first_row != 6) {
    script.steps.push_back([first_row](ScreenImage& s) {
      for (int row = 6; row < first_row; ++row) Put(s, row, 1, kPrompt + "0", 7);
      Put(s, first_row, 1, kPrompt, 7);
      Cursor(s, first_row, 41, true);
    });
  }
  for (auto& step : std::vector<std::function<void(ScreenImage&)>>{
           k.Type(text), k.MoveTo(0), k.Delete(), k.MoveTo(20), k.Backspace(), k.Delete(), k.MoveTo(39),
           k.Delete(), k.MoveTo(119), k.Backspace(), Keys::InsertMode(true), k.MoveTo(0), k.Type("X", true),
           k.MoveTo(50), k.Type("Y", true), k.Type("        ", true), k.MoveTo(39), k.Type("Z", true),
           Keys::InsertMode(false), k.MoveTo(100), k.Type("W"), k.MoveTo(60), k.DeleteToEnd(), k.Clear(),
           k.Type(text.substr(0, 150)), k.MoveTo(0), k.Type("V", true), k.Clear()})
    script.steps.push_back(step);
  return script;
}

// Runs of the tool, a frame at each wait for a key.
std::vector<Script> ToolScripts() {
  std::vector<Script> scripts;
  Script typing{"the title after the loading message, then typing across the margin twice", {}};
  typing.steps.push_back([](ScreenImage& s) {
    Clear(s, 7);
    Put(s, 1, 1, "Loading program, please wait...", 7);
    Cursor(s, 2, 1, false);
  });
  typing.steps.push_back(TitleAndQuestion);
  for (int i = 0; i < 130; ++i) typing.steps.push_back(Key(static_cast<char>('0' + i % 10)));
  scripts.push_back(typing);

  Script cycles{"answer cycles until the rows repeat, then the entry fills row 24", {TitleAndQuestion}};
  for (int i = 0; i < 6; ++i) {
    cycles.steps.push_back(Key('0'));
    cycles.steps.push_back(InvalidAnswer);
  }
  for (int i = 0; i < 40; ++i) cycles.steps.push_back(Key('1'));
  scripts.push_back(cycles);

  Script lists{"partner lists that scroll, then an answer cycle under them",
               {TitleAndQuestion, Key('1'), Key('4'), Key('7'), PartnerList(18), Key('n'), NoPrintout, Key('2'),
                PartnerList(7), Key('n'), NoPrintout, Key('0'), InvalidAnswer}};
  scripts.push_back(lists);
  scripts.push_back(LongEntryEdits("a long entry from row 6 edited in place", 6));
  scripts.push_back(LongEntryEdits("a long entry on the last rows of the region edited in place", 22));
  return scripts;
}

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
  std::vector<Script> scripts(std::begin(kScripts), std::end(kScripts));
  for (const Script& script : ToolScripts()) scripts.push_back(script);
  for (const Script& script : scripts) {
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

// The escape sequences of `bytes` that repeat the last character (CSI n b), each with
// whether a glyph came right before it.
std::vector<bool> RepeatsAfterGlyph(const std::string& bytes) {
  std::vector<bool> repeats;
  bool after_glyph = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      if (end < bytes.size() && bytes[end] == 'b') repeats.push_back(after_glyph);
      after_glyph = false;
      i = end;
    } else {
      after_glyph = b >= 0x20 && b != 0x7f && b != 0x1b;
    }
  }
  return repeats;
}

// The terminal's repeat is used only where its description has one, only right after the
// glyph it repeats, and a frame of runs gets cheaper by it.
TEST_P(RendererTest, RepeatsOnlyWhereTheTerminalHasOneAndRightAfterTheGlyph) {
  const Script& runs = kScripts[5];
  ASSERT_EQ(std::string(runs.name).rfind("runs of one glyph", 0), 0u);
  ScreenImage image = BlankImage(kWidth, kHeight);
  std::string sent;
  for (const auto& step : runs.steps) {
    step(image);
    platform::RenderFrame(renderer, image);
    sent += renderer.out;
    Play();
  }
  std::vector<bool> repeats = RepeatsAfterGlyph(sent);
  if (caps.rep.empty()) {
    EXPECT_TRUE(repeats.empty()) << Printable(sent);
  } else {
    EXPECT_FALSE(repeats.empty());
    for (bool after_glyph : repeats) EXPECT_TRUE(after_glyph);
    EXPECT_LT(sent.size(), 1500u);  // the runs' glyphs alone are 3360 bytes
  }
}

// The cursor's shape goes out when it changes, not with every frame.
TEST_P(RendererTest, CursorShapeIsSentOnlyWhenItChanges) {
  ScreenImage image = BlankImage(kWidth, kHeight);
  TitleAndQuestion(image);
  Show(image, "the first question");
  // Frames in one mode, then in the other, then back: (insert?, sends a shape?)
  const std::pair<bool, bool> kFrames[] = {{false, false}, {false, false}, {true, true},
                                           {true, false},  {false, true},  {false, false}};
  for (size_t i = 0; i < std::size(kFrames); ++i) {
    Key('5')(image);
    image.cursor_half_block = kFrames[i].first;
    platform::RenderFrame(renderer, image);
    for (int shape = 0; shape < 2; ++shape) {
      // The overwrite shape may go out as the part of cnorm that undoes the insert shape.
      std::string seq = renderer.shape_seq[shape];
      if (shape == 0 && !renderer.edits.cnorm_after_shape.empty()) seq = renderer.edits.cnorm_after_shape;
      if (seq.empty()) continue;
      bool sent = renderer.out.find(seq) != std::string::npos;
      EXPECT_EQ(sent, kFrames[i].second && shape == int(kFrames[i].first))
          << "frame " << i + 1 << " shape " << shape << ": " << renderer.out;
    }
    Play();
    ExpectShows(emulator, image, caps, "frame " + std::to_string(i + 1), Full());
  }
}

// A frame of one of the tool's runs and the bytes it may cost.
struct Budget {
  const char* what;
  size_t script;  // in ToolScripts()
  size_t step;
  size_t at_most;
};

// Plays the run of `b` on a terminal of `caps` up to its frame, which must show exactly and
// cost no more than its budget.
void ExpectWithinBudget(const TerminalCaps& caps, const Budget& b) {
  platform::Renderer renderer;
  platform::InitRenderer(renderer, caps, 80, 25);
  Emulator emulator(25, 80);
  ScreenImage image = BlankImage(80, 25);
  const Script script = ToolScripts().at(b.script);
  for (size_t i = 0; i <= b.step; ++i) {
    script.steps.at(i)(image);
    renderer.out.clear();
    platform::RenderFrame(renderer, image);
    emulator.Feed(renderer.out);
    ExpectShows(emulator, image, caps, std::string(b.what) + ", step " + std::to_string(i + 1), Window{25, 80});
  }
  EXPECT_LE(renderer.out.size(), b.at_most) << b.what << ": " << Printable(renderer.out);
}

// On xterm-256color the tool's frames cost no more than the cheapest sequences found for
// them by hand (the terminal figures of `make bench` check those sequences in a terminal
// emulator): each case is a frame of a run and its bytes at most.
TEST(RendererBytes, TheToolsFramesCostNoMoreThanTheCheapestFound) {
  const Budget kBudgets[] = {
      // what                                                      script step  at most
      {"the title over the loading message (REP for the dashes, LF moves, SGR 0)", 0, 1, 195},
      {"a typed key", 0, 2, 1},
      {"the key that fills column 80, the cursor going on by CR LF", 0, 41, 3},
      {"an answer cycle on rows that repeat every five rows: no scroll", 1, 10, 49},
      {"the key that fills row 24: written, then scrolled by CR LF", 1, 52, 3},
      {"an answer cycle under partner lists: scrolled as the text flows", 2, 12, 139},
  };
  TerminalCaps caps;
  ASSERT_TRUE(platform::LoadTerminalCaps("xterm-256color", caps));
  for (const Budget& b : kBudgets) ExpectWithinBudget(caps, b);
}

// An address in column 1 leaves the column out (CSI 20 H, one byte less than CSI 20 ; 1 H and
// than a carriage return and CSI 19 B), where the address is CSI row ; column H and home CSI H.
TEST(RendererMoves, AnAddressInColumnOneLeavesTheColumnOut) {
  for (const char* term : {"xterm-256color", "screen", "linux", "vt100"}) {
    platform::Renderer renderer;
    platform::InitRenderer(renderer, Named(term), 80, 25);
    ScreenImage image = BlankImage(80, 25);
    Put(image, 1, 1, std::string(39, 'x'), 7);
    Cursor(image, 1, 40, true);
    platform::RenderFrame(renderer, image);
    renderer.out.clear();
    Put(image, 20, 1, "y", 7);
    platform::RenderFrame(renderer, image);
    EXPECT_EQ(renderer.out.substr(0, 6), "\x1b[20Hy") << term << ": " << Printable(renderer.out);
  }
}

// The cursor shown again after being hidden: where cnorm's other parts are only the cursor's
// shape that the renderer keeps track of (screen's very visible cursor, mode 34, is its insert
// shape), only the part that undoes civis goes out, and back from the insert shape only the
// part that undoes it; elsewhere cnorm whole (xterm's CSI ? 12 l is no shape the renderer
// sends, tmux's mode 34 neither: it shapes the cursor by Ss). The first show is always whole.
TEST(RendererCursor, ShownAgainWithOnlyWhatChangedWhereTheRestIsTheTrackedShape) {
  struct Case {
    const char* term;
    std::string first, again, overwrite;  // the first show, after civis, from insert back
  };
  const Case kCases[] = {
      // term            first show                  again after civis        insert to overwrite
      {"screen",         "\x1b[34h\x1b[?25h",      "\x1b[?25h",            "\x1b[34h"},
      {"xterm-256color", "\x1b[?12l\x1b[?25h",     "\x1b[?12l\x1b[?25h",  "\x1b[4 q"},
      {"tmux-256color",  "\x1b[34h\x1b[?25h",      "\x1b[34h\x1b[?25h",   "\x1b[4 q"},
  };
  for (const Case& c : kCases) {
    platform::Renderer renderer;
    platform::InitRenderer(renderer, Named(c.term), 80, 25);
    ScreenImage image = BlankImage(80, 25);
    auto frame = [&](bool visible, bool insert) {
      Cursor(image, 6, 10, visible, insert);
      renderer.out.clear();
      platform::RenderFrame(renderer, image);
      return renderer.out;
    };
    EXPECT_NE(frame(true, false).find(c.first), std::string::npos) << c.term;
    EXPECT_NE(frame(false, false).find(Named(c.term).civis), std::string::npos) << c.term;
    std::string again = frame(true, false);
    EXPECT_EQ(again.substr(again.size() - c.again.size()), c.again) << c.term << ": " << Printable(again);
    if (c.first != c.again) {
      EXPECT_EQ(again.find(c.first), std::string::npos) << c.term << ": " << Printable(again);
    }
    frame(true, true);
    std::string overwrite = frame(true, false);
    EXPECT_EQ(overwrite, c.overwrite) << c.term << ": " << Printable(overwrite);
  }
}

// An edit of a long entry (the second of the tool's own runs above), on one description:
// the strings its frame must and must not hold, and its bytes at most.
struct EditCase {
  const char* what;
  const char* term;
  bool black_screen;
  size_t step;  // 1-based, as the scripted test counts them
  std::vector<std::string> holds, lacks;
  size_t at_most;
};

// Characters are deleted and inserted in place, and the rest of the screen erased, where the
// description has the strings and they pay: on each row the tail crosses only what moves in
// or out at its ends is written. Where the description lacks them the rows are written again
// (vt100), and on the black screen without bce nothing is erased (what it would leave is the
// terminal's own background) while what a shift brings in is written at once.
TEST(RendererEdits, InPlaceWhereTheDescriptionHasThemAndTheyPay) {
  const std::string dch = "\x1b[P", ed = "\x1b[J";
  const EditCase kCases[] = {
      // what (the bytes: on each row dch or ich, the cell carried at its end, CR LF between)
      //                                           term            black  step holds          lacks  at most
      {"Del at a 3-row entry's start",             "xterm-256color", false, 4, {dch, dch, dch}, {}, 32},
      {"Backspace inside its first row",           "xterm-256color", false, 6, {dch, dch, dch}, {}, 33},
      {"a character inserted at its start",        "xterm-256color", false, 14, {"\x1b[1@"}, {}, 26},
      {"a tab inserted",                           "xterm-256color", false, 17, {"\x1b[8@"}, {}, 32},
      {"the rest deleted (Ctrl+E)",                "xterm-256color", false, 24, {ed}, {}, 3},
      {"the entry cleared",                        "xterm-256color", false, 25, {ed}, {}, 10},
      {"a character inserted at its start",        "linux",          false, 14, {"\x1b[@"}, {}, 23},
      {"Del at a 3-row entry's start",             "screen",         false, 4, {dch, dch, dch}, {}, 32},
      {"Del at a 3-row entry's start",             "screen",         true,  4, {dch, dch, dch}, {}, 38},
      {"the entry cleared",                        "screen",         true,  25, {}, {ed, "\x1b[K"}, 68},
      {"Del at a 3-row entry's start",             "vt100",          false, 4, {}, {dch}, 211},
  };
  for (const EditCase& c : kCases) {
    TerminalCaps caps = Named(c.term);
    caps.black_screen = c.black_screen;
    platform::Renderer renderer;
    platform::InitRenderer(renderer, caps, 80, 25);
    Emulator emulator(25, 80);
    ScreenImage image = BlankImage(80, 25);
    const Script script = ToolScripts().at(3);
    for (size_t i = 0; i < c.step; ++i) {
      script.steps.at(i)(image);
      renderer.out.clear();
      platform::RenderFrame(renderer, image);
      emulator.Feed(renderer.out);
    }
    std::string where = std::string(c.what) + " on " + c.term + (c.black_screen ? " black screen" : "");
    ExpectShows(emulator, image, renderer.caps, where, Window{25, 80, 0, 0, renderer.reverse_cursor});
    size_t at = 0;
    for (const std::string& part : c.holds) {
      at = renderer.out.find(part, at);
      EXPECT_NE(at, std::string::npos) << where << ": " << Printable(renderer.out);
      if (at == std::string::npos) break;
      at += part.size();
    }
    for (const std::string& part : c.lacks) {
      EXPECT_EQ(renderer.out.find(part), std::string::npos) << where << ": " << Printable(renderer.out);
    }
    EXPECT_LE(renderer.out.size(), c.at_most) << where << ": " << Printable(renderer.out);
  }
}

// On screen's black screen (no bce: a scroll brings in rows of the terminal's own
// background; no REP) the frames that scroll still scroll, and pay for writing each row
// brought in in full; without scrolling each would cost a thousand bytes and more. The
// terminal figures of `make bench` set them beside ncurses and the cheapest found.
TEST(RendererBytes, TheBlackScreenWithoutBceScrollsAndWritesTheRowsBroughtIn) {
  const Budget kBudgets[] = {
      // what                                                      script step  at most
      {"the key that fills row 24: written, scrolled by CR LF, the new row's 80 blanks, CR", 1, 52, 84},
      {"an answer cycle under partner lists: five rows scrolled in as the text flows, each written in "
       "full (80 cells and CR LF), then CR and CSI 41 G",
       2, 12, 416},
      {"the longest list from row 6: a top part of the region scrolls, so that the three rows it "
       "brings in are full list lines (the frame on xterm-256color, 1344, and 31 for those rows)",
       2, 4, 1375},
  };
  TerminalCaps caps;
  ASSERT_TRUE(platform::LoadTerminalCaps("screen", caps));
  caps.black_screen = true;
  for (const Budget& b : kBudgets) ExpectWithinBudget(caps, b);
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

// Where erasing and scrolling leave the terminal's own background, the black screen never
// shows it once a frame is drawn: the rows a scroll brings in are written again in the same
// frame. After every frame of every script (the tool's own runs, whose rows scroll,
// included) every cell looks as the image has it, read as such a terminal shows it (see
// ShownBackground); so none shows the terminal's own background, which no cell of the
// black screen has.
class BlackScreenWithoutErasing : public RendererTest {
 protected:
  // Plays every script and checks the screen after each frame.
  void PlayAll() {
    ASSERT_FALSE(caps.erases_with_background);
    std::vector<Script> scripts(std::begin(kScripts), std::end(kScripts));
    for (const Script& script : ToolScripts()) scripts.push_back(script);
    for (const Script& script : scripts) {
      ScreenImage image = BlankImage(kWidth, kHeight);
      for (size_t i = 0; i < script.steps.size(); ++i) {
        script.steps[i](image);
        Show(image, std::string(script.name) + ", step " + std::to_string(i + 1));
      }
    }
  }
};
TEST_P(BlackScreenWithoutErasing, NeverShowsTheTerminalsOwnBackground) { PlayAll(); }
// The same when the black screen is chosen only after the first frame, the repaint included.
TEST_P(BlackScreenWithoutErasing, NorWhenChosenAfterTheFirstFrame) {
  TerminalCaps own = caps;
  own.black_screen = false;
  platform::InitRenderer(renderer, own, kWidth, kHeight);
  ScreenImage image = BlankImage(kWidth, kHeight);
  kScripts[0].steps[0](image);
  platform::RenderFrame(renderer, image);
  Play();
  ExpectShows(emulator, image, own, "in the terminal's own colours", Full());
  platform::UseBlackScreen(renderer);
  platform::RenderRepaint(renderer);
  Play();
  ExpectShows(emulator, image, caps, "repainted on the black screen", Full());
  PlayAll();
}
// The check catches a renderer that scrolls and leaves the row it brings in to the
// terminal's fill: one that takes the fill for black, as where the terminal has bce, draws
// a line scrolled in as its text alone. Read with the emulator's own colours the screen
// looks right; read as the terminal shows it, the rest of the row has its own background.
TEST_P(BlackScreenWithoutErasing, CatchesAScrolledRowLeftToTheFill) {
  const Script& lines = kScripts[1];
  ASSERT_EQ(std::string(lines.name).rfind("line ends at the bottom", 0), 0u);
  ScreenImage image = BlankImage(kWidth, kHeight);
  lines.steps[0](image);
  Show(image, "the lines");
  platform::Renderer trusting = renderer;
  trusting.fill_unknown = false;
  trusting.erase_pen = trusting.rendered[7];
  lines.steps[1](image);
  platform::RenderFrame(trusting, image);
  emulator.Feed(trusting.out);
  TerminalCaps filled = caps;
  filled.erases_with_background = true;
  EXPECT_EQ(CellFaults(emulator, image, filled, Full()), std::vector<std::string>()) << "libvterm's own colours";
  std::vector<std::string> faults = CellFaults(emulator, image, caps, Full());
  ASSERT_FALSE(faults.empty()) << Printable(trusting.out);
  EXPECT_NE(faults[0].find("cell 24,"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("the terminal's own background"), std::string::npos) << faults[0];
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
// Every terminal, in its own colours and on the black screen.
std::vector<Terminal> AllTerminals() {
  std::vector<Terminal> all(std::begin(kTerminals), std::end(kTerminals));
  all.insert(all.end(), std::begin(kBlackScreenTerminals), std::end(kBlackScreenTerminals));
  return all;
}
INSTANTIATE_TEST_SUITE_P(Terminals, RendererTest, ::testing::ValuesIn(AllTerminals()), LabelName);
// The terminals drawn in their own colours at first (vt100: none to choose).
INSTANTIATE_TEST_SUITE_P(Terminals, BlackScreenLater, ::testing::ValuesIn(kTerminals), LabelName);
const Terminal kWithoutErasing[] = {
    {"screen black screen", [] { return BlackScreen(Named("screen")); }},
    {"tmux-256color black screen", [] { return BlackScreen(Named("tmux-256color")); }},
    {"fallback black screen", [] { return BlackScreen(platform::FallbackTerminalCaps()); }},
    {"ansi black screen", [] { return BlackScreen(Named("ansi")); }},
};
INSTANTIATE_TEST_SUITE_P(Terminals, BlackScreenWithoutErasing, ::testing::ValuesIn(kWithoutErasing),
                         LabelName);

}  // namespace
