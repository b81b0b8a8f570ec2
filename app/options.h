// options.h: the command line: --help and --version, and the refusal of anything else, all
// before the terminal is touched.
#pragma once

#include <optional>
#include <string_view>

// Acts on the command line: the exit status when the run ends here (help or version shown,
// or an argument refused), nothing when the tool is to start. `environment_help` is the
// help's list of the environment variables the platform reads.
std::optional<int> EndOnOptions(int argc, char** argv, std::string_view environment_help);
