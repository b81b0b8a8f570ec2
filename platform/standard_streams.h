// standard_streams.h: standard input, output and error as the run found them: a closed one is
// held by a placeholder, so that no descriptor the tool opens can become it, and remembered
// as closed.
#pragma once

namespace platform {

// Puts a placeholder on each of descriptors 0, 1 and 2 that is closed. Called first thing,
// before anything opens a descriptor.
void HoldStandardStreams();
// Whether standard descriptor `fd` (0, 1 or 2) was closed when the run started.
bool StandardStreamClosed(int fd);

}  // namespace platform
