// options.cpp: what the command line may hold. The tool takes no arguments; --help and
// --version answer on standard output, anything else is refused on standard error with
// status 2 before the terminal is touched, so a mistyped command never starts a run.
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/data_location.h"

#ifndef NESTMATE_VERSION
#error "NESTMATE_VERSION comes from the build (project VERSION)"
#endif

namespace {

constexpr int kShownStatus = 0;        // help or version written
constexpr int kUnwritableStatus = 1;   // help or version could not be written or made
constexpr int kRefusedStatus = 2;      // a command line the tool does not take

constexpr std::string_view kUsage = "Usage: nestmate [--help | --version]\n";

constexpr std::string_view kAbout =
    "A breeding-compatibility index for 251 numbered creature kinds: type a kind\n"
    "number and Enter for the list of its partners, 252 to quit.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n";

constexpr std::string_view kExitStatus =
    "\n"
    "Exit status: 0 after 252 or a break, 255 after a fatal error, 2 for a command\n"
    "line it does not take.\n";

// What one argument asks for.
enum class Ask { Help, Version, EndOfOptions, UnknownOption, Operand };

// argument      what it asks for
constexpr struct {
  std::string_view text;
  Ask ask;
} kOptions[] = {
    {"--help", Ask::Help},
    {"--version", Ask::Version},
    {"--", Ask::EndOfOptions},  // the usual end of options; the tool takes nothing after it
};

// What `argument` asks for; after "--" everything is an operand.
Ask AskOf(std::string_view argument, bool options_ended) {
  if (!options_ended) {
    for (const auto& option : kOptions) {
      if (argument == option.text) return option.ask;
    }
    if (argument.size() > 1 && argument[0] == '-') return Ask::UnknownOption;
  }
  return Ask::Operand;
}

// Writes all of `text` to `stream` and flushes it there; false when the other side refuses
// it, errno then saying why. The standard streams are untouched until here, so nothing of
// the run is in their buffers.
bool WriteAll(std::FILE* stream, std::string_view text) {
  errno = 0;
  const bool taken = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  const bool flushed = std::fflush(stream) == 0;
  if ((!taken || !flushed) && errno == 0) errno = EIO;  // refused without saying why
  return taken && flushed;
}

// `argument` as it may go to a terminal: quoted, every byte outside printable ASCII as \xHH,
// so that no argument can send a control sequence or break the message's one line.
std::string Shown(std::string_view argument) {
  std::string shown = "'";
  for (unsigned char c : argument) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown + "'";
}

// Writes `text` to standard output; the status for a text shown, or a report and a failure
// status when standard output does not take it.
int Show(const std::string& text) {
  if (WriteAll(stdout, text)) return kShownStatus;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the main thread's alone; no other thread calls strerror
  std::string report = std::string("nestmate: cannot write to standard output: ") + std::strerror(errno) + "\n";
  WriteAll(stderr, report);
  return kUnwritableStatus;
}

// The help text, with the installed data path this very executable would use and the
// platform's own list of environment variables.
std::string HelpText(std::string_view environment_help) {
  std::string installed = InstalledDataPath();
  std::string text(kUsage);
  text += kAbout;
  text += "Data: nestmate.dat in the current directory, else the installed data file";
  text += installed.empty() ? std::string(".\n") : ":\n  " + installed + "\n";
  text += "\nEnvironment:\n";
  text += environment_help;
  text += kExitStatus;
  return text;
}

// The refusal of `argument`: one line saying what is wrong, then the usage, on standard error.
int Refuse(Ask ask, std::string_view argument) {
  std::string report = "nestmate: ";
  report += ask == Ask::UnknownOption ? "unknown option " : "unexpected argument ";
  report += Shown(argument) + "\n";
  report += kUsage;
  WriteAll(stderr, report);
  return kRefusedStatus;
}

// The command line's answer; may run out of memory, as any string may.
std::optional<int> Answer(int argc, char** argv, std::string_view environment_help) {
  // Every argument is looked at before any is acted on: one the tool does not take refuses
  // the whole line, wherever it stands, rather than being passed over.
  std::optional<Ask> first_ask;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    Ask ask = AskOf(argv[i], options_ended);
    if (ask == Ask::UnknownOption || ask == Ask::Operand) return Refuse(ask, argv[i]);
    if (ask == Ask::EndOfOptions) options_ended = true;
    if ((ask == Ask::Help || ask == Ask::Version) && !first_ask) first_ask = ask;
  }
  if (first_ask == Ask::Help) return Show(HelpText(environment_help));
  if (first_ask == Ask::Version) return Show("nestmate " NESTMATE_VERSION "\n");
  return std::nullopt;
}

}  // namespace

std::optional<int> EndOnOptions(int argc, char** argv, std::string_view environment_help) {
  try {
    return Answer(argc, argv, environment_help);
  } catch (const std::bad_alloc&) {
    WriteAll(stderr, "nestmate: out of memory\n");
    return kUnwritableStatus;
  }
}
