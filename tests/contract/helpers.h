// helpers.h: what the contract cases share: this program started again as a helper process (a
// run that holds a printout, a spooler, a run whose standard output is looked at), marker files
// by which the processes tell each other how far they are, and the seam's steps as a case takes
// them: a text printed byte by byte, a refusal's class, a data file read to its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "environment.h"
#include "machine.h"
#include "platform/platform.h"
#include "temp_folder.h"

// Skips the case, saying why, on a machine that cannot have what it needs.
#define CONTRACT_NEEDS(need)                                   \
  if (const char* why_absent = ::contract::WhyAbsent(need)) { \
    GTEST_SKIP() << why_absent;                                \
  }

namespace platform {

// The classes by name in a failed case's message (by number past the names known here).
template <size_t N>
void PrintClass(const char* const (&names)[N], size_t value, std::ostream* os) {
  if (value < N) {
    *os << names[value];
  } else {
    *os << "class " << value;
  }
}
inline void PrintTo(PrinterStatus status, std::ostream* os) {
  constexpr const char* kNames[] = {"Ok",      "Busy",  "Unavailable",      "OutOfPaper",
                                    "Timeout", "Fault", "PermissionDenied", "IoError"};
  PrintClass(kNames, static_cast<size_t>(status), os);
}
inline void PrintTo(FileStatus status, std::ostream* os) {
  constexpr const char* kNames[] = {"Ok",           "NotFound", "PathNotFound", "TooManyFiles",
                                    "AccessDenied", "Locked",   "DriveFailed",  "NoSuchUnit",
                                    "NotReady",     "MediaError", "NoMemory",   "Other"};
  PrintClass(kNames, static_cast<size_t>(status), os);
}

}  // namespace platform

namespace contract {

namespace fs = std::filesystem;

// The first argument that makes this program a helper instead of the test runner; the helper's
// mode and its arguments follow it.
inline constexpr const char* kHelperFlag = "--helper";
// The longest any case waits for another process to get somewhere; far beyond what a loaded
// machine takes, so that only a fault reaches it.
inline constexpr int kProcessBoundMs = 60000;

// The helper `mode` with `arguments`, to start as a child.
harness::ChildSpec HelperSpec(const std::string& mode, const std::vector<std::string>& arguments = {});
// The command that runs helper `mode` with `arguments` under the machine's command
// interpreter, each word quoted as it quotes: a spooler's command.
std::string HelperCommand(const std::string& mode, const std::vector<std::string>& arguments);

// Makes the marker file `path` appear whole, holding `text`.
void Mark(const fs::path& path, const std::string& text = "");
// Waits for the marker `path` at most kProcessBoundMs; whether it came.
bool AwaitMark(const fs::path& path);

// Prints `text` to the open port byte by byte, each write waiting up to the timeout; the
// first status that is not Ok, or Ok.
platform::PrinterStatus Print(const std::string& text);
// The first step of opening the printer, printing one byte and closing that is not Ok, or Ok.
platform::PrinterStatus PrinterRefusal();
// Opens the data file `name` and reads it to its end, the first bytes into a buffer of 16 and
// the rest in blocks of 7 (so that the reads follow one another): the first status that is not
// Ok, or Ok, and all the bytes read.
platform::FileStatus ReadDataFile(const std::string& name, std::string* bytes = nullptr);

// The bytes the write-output helper writes: COUNT of numbered lines.
std::string OutputBytes(size_t count);

// Runs helper `mode` ("printer-refusal", "data-file-refusal NAME"), whose exit status is the
// class a refusal ended in, here; or, for a case whose refusal is a permission, where this
// process may write and read any file, in a child that has given that up. The class.
int RefusalAsUser(bool needs_unprivileged, const std::string& mode, const std::vector<std::string>& arguments = {});

// The fixture of the printer port's cases: a folder of the case's own, the printer's variables
// set for the case alone, and the port closed at its end, whatever the case left.
class PortCase : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClosePrinterPort(platform::PrinterWait::UpToTimeout); }
  // NESTMATE_PRINTER and NESTMATE_PRINTER_TIMEOUT (unset for nullopt) for this case.
  void UsePrinter(const std::string& printer, const std::optional<std::string>& timeout = std::nullopt) {
    printer_.reset();
    timeout_.reset();
    printer_.emplace("NESTMATE_PRINTER", printer);
    timeout_.emplace("NESTMATE_PRINTER_TIMEOUT", timeout);
  }
  // `name` in the case's folder, as the seam takes names.
  std::string Named(const fs::path& name) const { return harness::Utf8Name(folder_ / name); }

  harness::TempFolder folder_{"contract"};
  std::optional<harness::ScopedVariable> printer_, timeout_;
};

// Runs the helper that `arguments` (after kHelperFlag) name; its exit status.
int RunHelper(const std::vector<std::string>& arguments);

}  // namespace contract
