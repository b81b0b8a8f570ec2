// options.h: the command line: --help and --version, and the refusal of anything else, all
// before the terminal is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the platform brings to the command line: the help's list of the environment variables
// it reads, and its own ways of asking for help beside -h and --help.
struct PlatformOptions {
  std::string_view environment_help;
  std::vector<std::string_view> help_options;
};

// Acts on the command line's `arguments` (after the program's name, in UTF-8): the exit
// status when the run ends here (help or version shown, or an argument refused), nothing
// when the tool is to start.
std::optional<int> EndOnOptions(const std::vector<std::string>& arguments, const PlatformOptions& platform);
