// standard_text.h: texts of ours for the standard streams before any run (the command line's
// answers), written so that a console shows their characters right.
#pragma once

#include <string_view>

#include "platform/platform.h"

// Writes all of `text` (UTF-8) to standard output or error and flushes it; false when the
// stream refuses it, errno then saying why.
bool WriteStandardText(platform::TextStream stream, std::string_view text);
