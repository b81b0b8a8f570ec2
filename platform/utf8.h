// utf8.h: UTF-8 read back one character at a time, every malformed form refused (overlong,
// surrogate, beyond U+10FFFF, a continuation byte out of place), for the key decoder and for
// names shown on a terminal.
#pragma once

#include <string_view>

namespace platform {

// Length of a complete UTF-8 character at the start of `s` (not empty) and its code point in
// `cp`; 0 when the bytes are not UTF-8; -1 when they could be its start but more bytes are
// needed.
int Utf8Length(std::string_view s, char32_t& cp);

}  // namespace platform
