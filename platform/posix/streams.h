// streams.h: whole writes to a descriptor on POSIX, for the standard streams and the
// terminal (the standard streams' shared part is platform/standard_streams.h).
#pragma once

#include <cstddef>

namespace platform {

// Writes all of `data` to `fd`; a descriptor left non-blocking by whoever opened it is waited
// on as a blocking one would be. False when the other side refuses the bytes (errno says why).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace platform
