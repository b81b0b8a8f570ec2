// renderer_fuzz.cpp: libFuzzer target: random screen images in turn (edits like the line
// editor's, characters deleted and inserted with the rest of a span of rows moving, parts
// erased, scrolls, and arbitrary cells) on a description among xterm-256color, screen, linux
// and vt100, in the terminal's own colours or on the black screen, at sizes from 80x24 to
// 132x43. After every frame the renderer's bytes, fed to libvterm over the screen before,
// must show exactly the new image, cursor included, as a terminal of that description shows
// it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulated_screen.h"
#include "platform/posix/terminfo.h"
#include "platform/terminal/renderer.h"

namespace {

using platform::Cell;
using platform::ScreenImage;
using platform::TerminalCaps;

// The fuzzer's bytes, taken one by one (zeros once they run out).
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  int Next() { return at < size ? data[at++] : 0; }
  int Below(int n) { return Next() % n; }
};

// The descriptions, each loaded once, in their own colours and on the black screen.
const TerminalCaps& Description(int index) {
  static const char* const kNames[] = {"xterm-256color", "screen", "linux", "vt100"};
  static std::vector<TerminalCaps> all;
  if (all.empty()) {
    for (const char* name : kNames) {
      TerminalCaps caps;
      if (!platform::LoadTerminalCaps(name, caps)) {
        std::fprintf(stderr, "no terminfo entry %s\n", name);
        std::abort();
      }
      all.push_back(caps);
      caps.black_screen = caps.colors >= 8;
      all.push_back(caps);
    }
  }
  return all[static_cast<size_t>(index) % all.size()];
}

// The sizes of the screen (and of the terminal, which may be wider or taller).
struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{80, 24}, {80, 25}, {100, 30}, {132, 43}};

// A cell: mostly the screen's light grey on black, now and then any attribute.
Cell RandomCell(Script& s) {
  int pick = s.Below(8);
  uint8_t ch = pick < 2 ? ' ' : static_cast<uint8_t>(pick < 6 ? 'a' + s.Below(26) : s.Next());
  uint8_t attr = s.Below(4) == 0 ? static_cast<uint8_t>(s.Next()) : 7;
  return Cell{ch, attr};
}

// The cells from (row, col) to the end of `rows` rows as one line, as a long entry runs on.
struct Span {
  size_t first;  // index of the first cell in the image
  size_t count;
};
Span RandomSpan(Script& s, const ScreenImage& image) {
  // The last rows often: the bottom of the scroll region, and the row below it.
  int row = s.Below(3) == 0 ? image.height - 1 - s.Below(2) : s.Below(image.height);
  int col = s.Below(image.width);
  int rows = 1 + s.Below(4);
  size_t first = static_cast<size_t>(row * image.width + col);
  size_t end = std::min(image.cells.size(), static_cast<size_t>((row + rows) * image.width));
  return Span{first, end - first};
}

// Deletes `n` cells at the span's start, the rest of it moving up, blanks coming in at its end.
void DeleteInSpan(ScreenImage& image, Span span, size_t n) {
  auto first = image.cells.begin() + static_cast<std::ptrdiff_t>(span.first);
  n = std::min(n, span.count);
  std::copy(first + static_cast<std::ptrdiff_t>(n), first + static_cast<std::ptrdiff_t>(span.count), first);
  std::fill(first + static_cast<std::ptrdiff_t>(span.count - n), first + static_cast<std::ptrdiff_t>(span.count), Cell{' ', 7});
}

// Inserts `n` cells of `fill` at the span's start, the rest of it moving on, its last cells lost.
void InsertInSpan(ScreenImage& image, Span span, size_t n, Cell fill) {
  auto first = image.cells.begin() + static_cast<std::ptrdiff_t>(span.first);
  n = std::min(n, span.count);
  std::copy_backward(first, first + static_cast<std::ptrdiff_t>(span.count - n), first + static_cast<std::ptrdiff_t>(span.count));
  std::fill(first, first + static_cast<std::ptrdiff_t>(n), fill);
}

// Rows 1..height-1 up by one, as the text screen scrolls its region.
void ScrollRegion(ScreenImage& image, Cell fill) {
  auto w = static_cast<std::ptrdiff_t>(image.width);
  auto region_end = image.cells.begin() + (image.height - 1) * w;
  std::copy(image.cells.begin() + w, region_end, image.cells.begin());
  std::fill(region_end - w, region_end, fill);
  ++image.scrolled;
}

// One change of the image, chosen by the script.
void Change(Script& s, ScreenImage& image) {
  switch (s.Below(8)) {
    case 0: DeleteInSpan(image, RandomSpan(s, image), 1 + static_cast<size_t>(s.Below(s.Below(2) ? 2 : 17))); break;
    case 1: {
      Span span = RandomSpan(s, image);
      size_t n = 1 + static_cast<size_t>(s.Below(s.Below(2) ? 2 : 9));
      InsertInSpan(image, span, n, RandomCell(s));
      break;
    }
    case 2: {  // the rest of the span, or of the screen, blanked
      Span span = RandomSpan(s, image);
      size_t end = s.Below(2) ? span.first + span.count : image.cells.size();
      Cell blank{' ', static_cast<uint8_t>(s.Below(4) == 0 ? s.Next() : 7)};
      std::fill(image.cells.begin() + static_cast<std::ptrdiff_t>(span.first),
                image.cells.begin() + static_cast<std::ptrdiff_t>(end), blank);
      break;
    }
    case 3:
      for (int k = s.Below(3); k >= 0; --k) ScrollRegion(image, s.Below(4) ? Cell{' ', 7} : RandomCell(s));
      break;
    case 4: {  // a run of text
      Span span = RandomSpan(s, image);
      size_t length = std::min(span.count, static_cast<size_t>(1 + s.Below(120)));
      uint8_t attr = s.Below(3) == 0 ? static_cast<uint8_t>(s.Next()) : 7;
      for (size_t k = 0; k < length; ++k) image.cells[span.first + k] = Cell{static_cast<uint8_t>('A' + s.Below(58)), attr};
      break;
    }
    case 5:
      for (int k = s.Below(12); k >= 0; --k) image.cells[static_cast<size_t>(s.Next() * 257 + s.Next()) % image.cells.size()] = RandomCell(s);
      break;
    case 6:
      image.cursor_row = 1 + s.Below(image.height);
      image.cursor_column = 1 + s.Below(image.width);
      image.cursor_visible = s.Below(4) != 0;
      image.cursor_half_block = s.Below(2) != 0;
      break;
    default: {  // the bottom row: the key labels, or blanks
      auto last = image.cells.end() - image.width;
      std::fill(last, image.cells.end(), Cell{' ', 7});
      if (s.Below(2)) {
        for (int k = 0; k < 10 && 8 * k < image.width; ++k) last[8 * k] = Cell{static_cast<uint8_t>('0' + k), 7};
      }
      break;
    }
  }
}

// Aborts with what differs, and the frame's bytes, where the emulator does not show the image.
void RequireShows(const emulated::Emulator& emu, const ScreenImage& image, const TerminalCaps& caps,
                  emulated::Window window, int frame, const std::string& sent) {
  std::vector<std::string> faults = emulated::CellFaults(emu, image, caps, window);
  for (const std::string& f : emulated::CursorFaults(emu, image, caps, window)) faults.push_back(f);
  if (faults.empty()) return;
  std::fprintf(stderr, "%s, %dx%d on %dx%d, frame %d, cursor %d,%d%s%s:\n", caps.name.c_str(), image.width,
               image.height, window.cols, window.rows, frame, image.cursor_row, image.cursor_column,
               image.cursor_visible ? "" : " hidden", image.cursor_half_block ? " insert" : "");
  for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
  std::string printable;
  for (unsigned char c : sent) printable += c == 0x1b ? std::string("\\E") : c < 0x20 ? "^" + std::string(1, char(c + 64)) : std::string(1, char(c));
  std::fprintf(stderr, "  bytes: %s\n", printable.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script s{data, size};
  TerminalCaps caps = Description(s.Next());
  const Size size_of = kSizes[s.Below(4)];
  // Now and then a terminal wider or taller than the screen: the rows no longer end at its margin.
  const bool larger = s.Below(8) == 0;
  const int term_width = size_of.width + (larger ? 1 + s.Below(8) : 0);
  const int term_height = size_of.height + (larger ? s.Below(3) : 0);
  platform::Renderer renderer;
  platform::InitRenderer(renderer, caps, term_width, term_height);
  TerminalCaps shown_as = renderer.caps;  // as fitted for the black screen
  emulated::Emulator emulator(term_height, term_width);
  ScreenImage image;
  image.width = size_of.width;
  image.height = size_of.height;
  // The first image full of text as a partner list is, every row different, so that a shift
  // anywhere moves cells that show.
  image.cells.assign(static_cast<size_t>(image.width * image.height), Cell{' ', 7});
  const int filled = s.Below(image.height + 1);
  for (int i = 0; i < filled * image.width; ++i) {
    int col = i % image.width;
    if (col % 16 < 14) image.cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>('!' + (i * 7 + i / 13) % 90), 7};
  }
  image.cursor_visible = true;
  const emulated::Window window{term_height, term_width, 0, 0, renderer.reverse_cursor};
  for (int frame = 0; frame < 24 && (frame == 0 || !s.Done()); ++frame) {
    for (int k = s.Below(3); k >= 0; --k) Change(s, image);
    platform::RenderFrame(renderer, image);
    emulator.Feed(renderer.out);
    RequireShows(emulator, image, shown_as, window, frame, renderer.out);
    renderer.out.clear();
  }
  return 0;
}
