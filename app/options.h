// options.h: the command line: --help and --version, and the refusal of anything else, all
// before the terminal is touched.
#pragma once

#include <optional>

// Acts on the command line: the exit status when the run ends here (help or version shown,
// or an argument refused), nothing when the tool is to start.
std::optional<int> EndOnOptions(int argc, char** argv);
