// make_icon.cpp: draws nestmate's icon, a brown nest holding two eggs in the screen's yellow
// and light cyan, and writes it as the Windows icon file the .exe carries
// (packaging/windows.ico), at the sizes Windows shows: 16, 32 and 48 pixels, 32-bit colour.
// Usage: make_icon ICON_FILE   (`make icon` runs it; the icon is kept in the tree)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A colour with coverage, each part 0 to 1, not premultiplied.
struct Colour {
  double r = 0, g = 0, b = 0, a = 0;
};

constexpr Colour kOutline{0.20, 0.10, 0.00, 1};
constexpr Colour kYellowEgg{1.00, 1.00, 0.33, 1};  // the title's yellow
constexpr Colour kCyanEgg{0.33, 1.00, 1.00, 1};
constexpr Colour kNest{0.67, 0.33, 0.00, 1};        // the PC's brown
constexpr Colour kTwig{0.45, 0.22, 0.00, 1};

// Whether (x, y) lies in the ellipse about (cx, cy) with radii rx, ry grown by `grow`.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry, double grow) {
  const double dx = (x - cx) / (rx + grow), dy = (y - cy) / (ry + grow);
  return dx * dx + dy * dy <= 1;
}

// Whether (x, y) lies in the nest, grown by `grow`: the lower half of a wide bowl, its rim
// rounded by a flat ellipse.
bool InNest(double x, double y, double grow) {
  return (y >= 0.56 && InEllipse(x, y, 0.5, 0.56, 0.47, 0.36, grow)) || InEllipse(x, y, 0.5, 0.56, 0.47, 0.09, grow);
}

// The picture at (x, y) in the unit square, `line` the outline's width: later shapes cover
// earlier ones, each with its outline behind it.
Colour PictureAt(double x, double y, double line) {
  Colour c;
  if (InEllipse(x, y, 0.63, 0.40, 0.16, 0.21, line)) c = kOutline;
  if (InEllipse(x, y, 0.63, 0.40, 0.16, 0.21, 0)) c = kCyanEgg;
  if (InEllipse(x, y, 0.38, 0.36, 0.17, 0.23, line)) c = kOutline;
  if (InEllipse(x, y, 0.38, 0.36, 0.17, 0.23, 0)) c = kYellowEgg;
  if (InNest(x, y, line)) c = kOutline;
  if (InNest(x, y, 0)) {
    // Twigs woven across the bowl.
    const double weave = std::fmod(std::fabs((x * 2 + y * 5) * 2.5), 1.0);
    c = weave < 0.3 ? kTwig : kNest;
  }
  return c;
}

// The icon drawn at `size` pixels, rows from the top, each pixel the average of 8x8 samples.
std::vector<Colour> Draw(int size) {
  constexpr int kSamples = 8;
  const double line = 1.1 / size;  // about one pixel at any size
  std::vector<Colour> pixels(static_cast<size_t>(size * size));
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Colour sum;  // premultiplied
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = PictureAt((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size, line);
          sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
        }
      }
      Colour& out = pixels[static_cast<size_t>(py * size + px)];
      if (sum.a > 0) out = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (kSamples * kSamples)};
    }
  }
  return pixels;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
uint8_t Byte(double part) { return static_cast<uint8_t>(std::lround(std::clamp(part, 0.0, 1.0) * 255)); }

// One image of the icon file: a bitmap header of twice the height (colour and mask), the
// BGRA rows from the bottom up, then the 1-bit mask rows (set where fully transparent), each
// padded to 4 bytes.
std::string IconImage(int size) {
  const std::vector<Colour> pixels = Draw(size);
  const int mask_row = (size + 31) / 32 * 4;
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits a pixel
  Put32(out, 0);   // no compression
  Put32(out, static_cast<uint32_t>(size * size * 4 + mask_row * size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution and palette: none
  for (int row = size - 1; row >= 0; --row) {
    for (int x = 0; x < size; ++x) {
      const Colour& c = pixels[static_cast<size_t>(row * size + x)];
      const uint8_t alpha = Byte(c.a);
      out += static_cast<char>(alpha ? Byte(c.b) : 0);
      out += static_cast<char>(alpha ? Byte(c.g) : 0);
      out += static_cast<char>(alpha ? Byte(c.r) : 0);
      out += static_cast<char>(alpha);
    }
  }
  for (int row = size - 1; row >= 0; --row) {
    std::string bits(static_cast<size_t>(mask_row), '\0');
    for (int x = 0; x < size; ++x)
      if (Byte(pixels[static_cast<size_t>(row * size + x)].a) == 0) bits[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += bits;
  }
  return out;
}

// The icon file: its header, one directory entry an image, then the images.
std::string IconFile() {
  const int kSizes[] = {16, 32, 48};
  const int count = static_cast<int>(std::size(kSizes));
  std::string head, images;
  Put16(head, 0);
  Put16(head, 1);  // an icon
  Put16(head, static_cast<unsigned>(count));
  for (int size : kSizes) {
    const std::string image = IconImage(size);
    head += static_cast<char>(size);
    head += static_cast<char>(size);
    head += '\0';  // no palette
    head += '\0';
    Put16(head, 1);
    Put16(head, 32);
    Put32(head, static_cast<uint32_t>(image.size()));
    Put32(head, static_cast<uint32_t>(6 + 16 * count + images.size()));
    images += image;
  }
  return head + images;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon ICON_FILE\n");
    return 2;
  }
  const std::string bytes = IconFile();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
