// system_cp437.h: the system's own converter from code page 437 to UTF-8, an independent
// reference for the tool's glyph table: the C library's iconv on POSIX, the code page tables
// of Windows there.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace harness {

// The system's UTF-8 for one CP437 byte; empty when it has no such converter.
inline std::string SystemCp437Glyph(uint8_t code) {
#ifdef _WIN32
  const char in[1] = {static_cast<char>(code)};
  wchar_t wide[4] = {};
  const int units = MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, in, 1, wide, 4);
  char out[8] = {};
  const int size = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr) : 0;
  return std::string(out, static_cast<size_t>(size > 0 ? size : 0));
#else
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inleft = 1, outleft = sizeof out;
  iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  return std::string(out, sizeof out - outleft);
#endif
}

}  // namespace harness
