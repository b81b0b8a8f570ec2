// standard_text.cpp: the command line's answers to the standard streams, as the platform writes them.
#include "console/standard_text.h"

bool WriteStandardText(platform::TextStream stream, std::string_view text) { return platform::WriteText(stream, text); }
