// streams.h: standard input, output and error as the run found them (a closed one held
// by a placeholder, so that no descriptor the tool opens can become it, and remembered as
// closed), whole writes to a descriptor, and the buffer of redirected standard output.
#pragma once

#include <cstddef>

namespace platform {

// Whether standard descriptor `fd` (0, 1 or 2) was closed when the run started.
bool StandardStreamClosed(int fd);
// Writes all of `data` to `fd`; a descriptor left non-blocking by whoever opened it is waited
// on as a blocking one would be. False when the other side refuses the bytes (errno says why).
bool WriteAll(int fd, const char* data, size_t size);
// Hands standard output what it holds; false once it has refused bytes. What it refused has
// nowhere to go and is dropped, and so is all that comes after.
bool DrainOutputBuffer();

}  // namespace platform
