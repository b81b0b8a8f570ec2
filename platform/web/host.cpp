// host.cpp: the calls into the JavaScript around the run: Module.page, which the page's own
// script sets (platform/web/page.js), and nothing of it under node. The waits hand control
// back to the browser until their promise settles (emscripten's asyncify).
#include "platform/web/host.h"

#include <emscripten.h>

#include <vector>

#include "platform/terminal/cp437.h"

namespace platform::web {
namespace {

// clang-format off
EM_JS(int, js_has_page, (), { return Module.page ? 1 : 0; });
EM_JS(void, js_paint, (const uint32_t* cells, int width, int height, int row, int column, int visible, int half), {
  Module.page.paint(HEAPU32.subarray(cells >> 2, (cells >> 2) + width * height), width, height, row, column,
                    visible, half);
});
EM_JS(void, js_bell, (), { Module.page.bell(); });
EM_ASYNC_JS(int, js_await_key_event, (int timeout_ms), { return await Module.page.awaitKeyEvent(timeout_ms) ? 1 : 0; });
EM_JS(int, js_take_key_event, (int* fields), {
  const event = Module.page.takeKeyEvent();
  if (!event) return 0;
  for (let i = 0; i < 5; ++i) HEAP32[(fields >> 2) + i] = event[i];
  return 1;
});
EM_JS(void, js_print, (int byte, int glyph), { Module.page.print(byte, glyph); });
// clang-format on

}  // namespace

bool HostHasPage() { return js_has_page() != 0; }

void HostPaint(const ScreenImage& image) {
  // Each cell as its glyph's code point and its attribute, so that the page needs no table.
  static std::vector<uint32_t> packed;
  packed.resize(image.cells.size());
  for (size_t i = 0; i < image.cells.size(); ++i) {
    packed[i] = static_cast<uint32_t>(Cp437ToUnicode(image.cells[i].ch)) << 8 | image.cells[i].attr;
  }
  js_paint(packed.data(), image.width, image.height, image.cursor_row, image.cursor_column, image.cursor_visible,
           image.cursor_half_block);
}

void HostBell() { js_bell(); }

bool HostAwaitKeyEvent(int timeout_ms) { return js_await_key_event(timeout_ms) != 0; }

bool HostTakeKeyEvent(BrowserKeyEvent& event) {
  int fields[5] = {};
  if (!js_take_key_event(fields)) return false;
  event.key_down = fields[0] != 0;
  event.key_code = static_cast<uint16_t>(fields[1]);
  event.location = static_cast<uint8_t>(fields[2]);
  event.ch = static_cast<char16_t>(fields[3]);
  event.modifiers = static_cast<uint8_t>(fields[4]);
  return true;
}

void HostPrint(uint8_t byte) { js_print(byte, static_cast<int>(Cp437ToUnicode(byte))); }

void HostSleep(int ms) { emscripten_sleep(static_cast<unsigned>(ms > 0 ? ms : 0)); }

void HostExit(int status) {
  emscripten_force_exit(status);
  __builtin_unreachable();
}

}  // namespace platform::web
