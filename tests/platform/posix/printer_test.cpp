// printer_test.cpp: the printer port on POSIX on real files and links that change under it:
// a link re-pointed between the look at the name and its open still gets the printout at
// the end of the file, and a printout after the file was deleted, renamed or replaced lands
// in the file the name now names. Each test drives a port of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/printer_port.h"

namespace {

namespace fs = std::filesystem;
using platform::PrinterPort;
using platform::PrinterSettings;
using platform::PrinterStatus;
using platform::PrinterWait;

// --- A hook on stat() ------------------------------------------------------------------------
// This program's own stat() stands in front of the C library's: once armed for a name, the
// first look at that name is answered as it stood, and then the name is switched at once (a
// prepared link renamed over it), as another program could between the look and the open.

std::string switched_name;  // the name whose next look switches it; empty: not armed
std::string switch_from;    // what is renamed over it then

void SwitchAfterLook(const char* path) {
  if (switched_name.empty() || switched_name != path) return;
  switched_name.clear();
  std::rename(switch_from.c_str(), path);
}

}  // namespace

extern "C" int stat(const char* path, struct stat* info) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat real = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
  const int result = real(path, info);
  SwitchAfterLook(path);
  return result;
}

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder of one test, removed at its end.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "nestmate-posix-printer-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path operator/(const char* name) const { return path / name; }
};

// The settings for a printer named by the variable, with a timeout of one second.
PrinterSettings Named(const fs::path& path) { return PrinterSettings{path.string(), true, 1000}; }

// One whole printout of `text` on `port`: each byte, then the printout's end.
PrinterStatus Printout(PrinterPort& port, const std::string& text) {
  for (char c : text) {
    PrinterStatus status = platform::WritePortByte(port, static_cast<uint8_t>(c), PrinterWait::UpToTimeout);
    if (status != PrinterStatus::Ok) return status;
  }
  platform::EndPortPrintout(port);
  return PrinterStatus::Ok;
}

// A link that named /dev/null when it was looked at names a file with content by the time
// it is opened: the printout goes after that content, never over its head.
TEST(PrinterOpen, ALinkRepointedAfterTheLookStillAppends) {
  Folder folder;
  WriteFile(folder / "printout.prn", "the head of the file\r\n");
  fs::create_symlink("/dev/null", folder / "lp");
  fs::create_symlink(folder / "printout.prn", folder / "lp.next");
  switched_name = (folder / "lp").string();
  switch_from = (folder / "lp.next").string();
  PrinterPort port;
  ASSERT_EQ(platform::OpenPort(port, Named(folder / "lp")), PrinterStatus::Ok);
  EXPECT_TRUE(switched_name.empty()) << "the port never looked at the name: nothing was switched";
  EXPECT_EQ(Printout(port, "new\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePort(port, PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(ReadFile(folder / "printout.prn"), "the head of the file\r\nnew\r\n");
}

struct ChangeCase {
  const char* name;
  std::function<void(const Folder&)> change;  // done to printout.prn between two printouts
  std::string named;                          // what printout.prn holds afterwards
  const char* elsewhere;                      // another file of the folder, or nullptr
  std::string elsewhere_holds;                // ... and what it holds afterwards
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PrinterFileChanged : public ::testing::TestWithParam<ChangeCase> {};

// The first printout, the change, the second printout: it lands in the file the name names
// by then, made anew where there is none, and the first stays where it went.
TEST_P(PrinterFileChanged, TheNextPrintoutGoesWhereTheNameNowPoints) {
  const ChangeCase& c = GetParam();
  Folder folder;
  PrinterPort port;
  ASSERT_EQ(platform::OpenPort(port, Named(folder / "printout.prn")), PrinterStatus::Ok);
  ASSERT_EQ(Printout(port, "one\r\n"), PrinterStatus::Ok);
  c.change(folder);
  EXPECT_EQ(Printout(port, "two\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePort(port, PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(ReadFile(folder / "printout.prn"), c.named);
  if (c.elsewhere) {
    EXPECT_EQ(ReadFile(folder / c.elsewhere), c.elsewhere_holds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PrinterFileChanged,
    ::testing::Values(
        ChangeCase{"Deleted", [](const Folder& f) { fs::remove(f / "printout.prn"); }, "two\r\n", nullptr, ""},
        ChangeCase{"RenamedAway", [](const Folder& f) { fs::rename(f / "printout.prn", f / "printout.old"); },
                   "two\r\n", "printout.old", "one\r\n"},
        ChangeCase{"ReplacedByAnother",
                   [](const Folder& f) {
                     fs::rename(f / "printout.prn", f / "printout.old");
                     WriteFile(f / "printout.prn", "another's\r\n");
                   },
                   "another's\r\ntwo\r\n", "printout.old", "one\r\n"},
        ChangeCase{"Untouched", [](const Folder&) {}, "one\r\ntwo\r\n", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
