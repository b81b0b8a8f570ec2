// options.cpp: what the command line may hold. The tool takes no arguments; --help and
// --version (-h and -V, and the platform's own help options) answer on standard output,
// anything else is refused on standard error with status 2 before the terminal is touched,
// so that a mistyped command never starts a run. Every name from outside in these texts (an
// argument, a path) goes through ShownName.
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/data_location.h"
#include "console/shown_name.h"
#include "console/standard_text.h"

#ifndef NESTMATE_VERSION
#error "NESTMATE_VERSION comes from the build (project VERSION)"
#endif

namespace {

using platform::TextStream;

constexpr int kShownStatus = 0;        // help or version written
constexpr int kUnwritableStatus = 1;   // help or version could not be written or made
constexpr int kRefusedStatus = 2;      // a command line the tool does not take

constexpr std::string_view kUsage = "Usage: nestmate [--help | --version]\n";
constexpr std::string_view kTryHelp = "Try 'nestmate --help' for more information.\n";

constexpr std::string_view kAbout =
    "A breeding-compatibility index for 251 numbered creature kinds: type a kind\n"
    "number and Enter for the list of its partners, 252 to quit.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kExitStatus =
    "\n"
    "Exit status: 0 after 252 or a break, 255 after a fatal error, 2 for a command\n"
    "line it does not take.\n";

// The version, its copyright and its licence, as GNU tools put them; the first line alone is
// what scripts read.
constexpr std::string_view kVersion =
    "nestmate " NESTMATE_VERSION "\n"
    "Copyright (c) 2027 the nestmate developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// What one argument asks for.
enum class Ask { Help, Version, EndOfOptions, UnknownOption, Operand };

// argument      what it asks for
constexpr struct {
  std::string_view text;
  Ask ask;
} kOptions[] = {
    {"-h", Ask::Help},
    {"--help", Ask::Help},
    {"-V", Ask::Version},
    {"--version", Ask::Version},
    {"--", Ask::EndOfOptions},  // the usual end of options; the tool takes nothing after it
};

// The help's lines for the options: their spellings, then what they do.
constexpr struct {
  Ask ask;
  std::string_view does;
} kOptionHelp[] = {
    {Ask::Help, "show this help and end"},
    {Ask::Version, "show the version and end"},
};

// What `argument` asks for; after "--" everything is an operand.
Ask AskOf(std::string_view argument, bool options_ended, const PlatformOptions& platform) {
  if (!options_ended) {
    for (const auto& option : kOptions) {
      if (argument == option.text) return option.ask;
    }
    for (std::string_view help : platform.help_options) {
      if (argument == help) return Ask::Help;
    }
    if (argument.size() > 1 && argument[0] == '-') return Ask::UnknownOption;
  }
  return Ask::Operand;
}

// The spellings of the option that asks `ask`, the platform's own after the common ones.
std::string SpellingsOf(Ask ask, const PlatformOptions& platform) {
  std::string names;
  for (const auto& option : kOptions) {
    if (option.ask == ask) names += (names.empty() ? "" : ", ") + std::string(option.text);
  }
  if (ask == Ask::Help) {
    for (std::string_view help : platform.help_options) names += ", " + std::string(help);
  }
  return names;
}

// The help's list of options, what each does in a column of its own.
std::string OptionLines(const PlatformOptions& platform) {
  size_t widest = 0;
  for (const auto& line : kOptionHelp) widest = std::max(widest, SpellingsOf(line.ask, platform).size());
  std::string text;
  for (const auto& line : kOptionHelp) {
    std::string names = SpellingsOf(line.ask, platform);
    text += "  " + names + std::string(widest - names.size() + 2, ' ') + std::string(line.does) + "\n";
  }
  return text;
}

// Writes `text` to standard output; the status for a text shown, or a report and a failure
// status when standard output does not take it.
int Show(std::string_view text) {
  if (WriteStandardText(TextStream::kOutput, text)) return kShownStatus;
  std::string report = std::string("nestmate: cannot write to standard output: ") + std::strerror(errno) + "\n";
  WriteStandardText(TextStream::kError, report);
  return kUnwritableStatus;
}

// Where the data is looked for, and the file a run started here would read.
std::string DataLines() {
  const std::string installed = InstalledDataPath();
  const DataFileChoice read = DataFileToRead();
  std::string text = "Data: nestmate.dat in the current directory, else the installed data file";
  text += installed.empty() ? std::string(".\n") : ":\n  " + ShownName(installed) + "\n";
  text += "Started here, it reads:\n  " + ShownName(read.path) + (read.present ? "\n" : " (missing)\n");
  return text;
}

// The help text: usage, options, the data file, the platform's own list of environment
// variables, the exit statuses.
std::string HelpText(const PlatformOptions& platform) {
  std::string text(kUsage);
  text += kAbout;
  text += OptionLines(platform);
  text += "\n" + DataLines();
  text += "\nEnvironment:\n";
  text += platform.environment_help;
  text += kExitStatus;
  return text;
}

// The refusal of `argument`: one line saying what is wrong, the usage, and where to read more,
// on standard error.
int Refuse(Ask ask, std::string_view argument) {
  std::string report = "nestmate: ";
  report += ask == Ask::UnknownOption ? "unknown option '" : "unexpected argument '";
  report += ShownName(argument) + "'\n";
  report += kUsage;
  report += kTryHelp;
  WriteStandardText(TextStream::kError, report);
  return kRefusedStatus;
}

// The command line's answer; may run out of memory, as any string may.
std::optional<int> Answer(const std::vector<std::string>& arguments, const PlatformOptions& platform) {
  // Every argument is looked at before any is acted on: one the tool does not take refuses
  // the whole line, wherever it stands, rather than being passed over.
  std::optional<Ask> first_ask;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    Ask ask = AskOf(argument, options_ended, platform);
    if (ask == Ask::UnknownOption || ask == Ask::Operand) return Refuse(ask, argument);
    if (ask == Ask::EndOfOptions) options_ended = true;
    if ((ask == Ask::Help || ask == Ask::Version) && !first_ask) first_ask = ask;
  }
  if (first_ask == Ask::Help) return Show(HelpText(platform));
  if (first_ask == Ask::Version) return Show(kVersion);
  return std::nullopt;
}

}  // namespace

std::optional<int> EndOnOptions(const std::vector<std::string>& arguments, const PlatformOptions& platform) {
  try {
    return Answer(arguments, platform);
  } catch (const std::bad_alloc&) {
    WriteStandardText(TextStream::kError, "nestmate: out of memory\n");
    return kUnwritableStatus;
  }
}
