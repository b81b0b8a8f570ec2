// machine.h: what the contract cases need to know of the machine under the seam, as data: the
// names and the spooler's command syntax that differ, how a run ends when its output's reader
// has gone, and what the machine cannot have, each with the reason a case that needs it is
// skipped for. One row per machine; a new machine adds a row, not cases.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace contract {

// What a case may need beyond the seam itself.
enum class Need : uint8_t {
  Nothing,
  Processes,        // other processes started by the test: lock holders, children whose end is looked at
  Spoolers,         // "|command" as the printer: a command run with the printout on its input
  FullDevice,       // a device that takes no byte, for want of room
  ReadOnlyFolders,  // a folder that refuses new files
  UnreadableFiles,  // a file that refuses to be read
};

// How the spooler's command interpreter quotes one word of a command.
enum class Quoting : uint8_t {
  Single,  // /bin/sh: '...', a quote inside as '\''
  Double,  // cmd.exe: "...", no quote inside (paths have none)
};

// How a run ends: by its own exit with `code`, or (POSIX) by `signal`.
struct End {
  int code;    // -1 with a signal
  int signal;  // 0 for an exit
};

// Why the machine cannot have what a case needs, by need; nullptr where it can.
struct Absent {
  const char* processes = nullptr;
  const char* spoolers = nullptr;
  const char* full_device = nullptr;
  const char* read_only_folders = nullptr;
  const char* unreadable_files = nullptr;
};

struct MachineFacts {
  const char* absent_device;  // a printer device name that is never there
  const char* full_device;    // with Need::FullDevice
  Quoting quoting;
  End reader_gone;            // standard output's reader went away before the run wrote (quietly)
  // The data file's class for a name in a folder that is not there. POSIX's open says only
  // "no such file or directory" for either, where Windows tells a missing folder.
  platform::FileStatus missing_folder;
  Absent absent;
};

inline constexpr int kSigpipe = 13;  // the same number on every POSIX system this builds for

inline constexpr MachineFacts kPosix = {
    .absent_device = "/dev/nestmate-no-such-printer",
    .full_device = "/dev/full",
    .quoting = Quoting::Single,
    .reader_gone = {-1, kSigpipe},  // SIGPIPE, quietly, as it ends any filter in a pipeline
    .missing_folder = platform::FileStatus::NotFound,
    .absent = {},
};

inline constexpr MachineFacts kWindows = {
    .absent_device = "LPT9",
    .full_device = nullptr,
    .quoting = Quoting::Double,
    .reader_gone = {255, 0},  // no signals: status 255, and quietly, as a broken pipe ends a filter
    .missing_folder = platform::FileStatus::PathNotFound,
    .absent = {.full_device = "Windows has no device that is always full",
               .read_only_folders = "a folder's read-only flag does not keep new files out of it on Windows",
               .unreadable_files = "reading is refused only by access control lists, which the test cannot set under wine"},
};

// The web build under node: its printer is a file, never a device or a command, and the
// WebAssembly program starts no processes.
inline constexpr MachineFacts kWeb = {
    .absent_device = "/dev/nestmate-no-such-printer",
    .full_device = nullptr,
    .quoting = Quoting::Single,
    .reader_gone = {255, 0},  // node ignores SIGPIPE: status 255, and quietly, as on Windows
    .missing_folder = platform::FileStatus::NotFound,
    .absent = {.processes = "a WebAssembly program starts no processes, its own helpers among them",
               .spoolers = "neither a page nor node's WebAssembly runs a command: |command is a printer that is not there",
               .full_device = "the web machine opens no device: the page prints to its panel, node to a file"},
};

#ifdef _WIN32
inline constexpr const MachineFacts& kThisMachine = kWindows;
#elif defined(__EMSCRIPTEN__)
inline constexpr const MachineFacts& kThisMachine = kWeb;
#else
inline constexpr const MachineFacts& kThisMachine = kPosix;
#endif

// Why this machine cannot run a case that needs `need`; nullptr when it can.
inline const char* WhyAbsent(Need need) {
  const Absent& absent = kThisMachine.absent;
  switch (need) {
    case Need::Nothing: return nullptr;
    case Need::Processes: return absent.processes;
    case Need::Spoolers: return absent.spoolers;
    case Need::FullDevice: return absent.full_device;
    case Need::ReadOnlyFolders: return absent.read_only_folders;
    case Need::UnreadableFiles: return absent.unreadable_files;
  }
  return nullptr;
}

}  // namespace contract
