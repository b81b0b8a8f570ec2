// console_vt.cpp: frames through the console's VT mode: the renderer's bytes, made
// for the built-in description, written as one write each.
#include "platform/windows/console.h"

namespace platform {

void WriteVt(HANDLE output, std::string_view bytes) {
  if (bytes.empty()) return;
  // As UTF-16 through WriteConsoleW, so that the glyphs need no change of the console's
  // code page; one write, since a sequence cut across two writes may be lost.
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), static_cast<int>(wide.size()));
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(output, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
        written == 0) {
      break;  // a console that is gone takes nothing: the next wait finds it gone
    }
    done += written;
  }
}

}  // namespace platform
