// windows_package_test.cpp: the Windows zip as a user unpacks it: the tool, its data, its
// README and licence with CR LF ends and within 80 columns; the README's printer settings
// typed into wine's command interpreter, each printing a list into its file; its exit
// statuses those of the tool; and what Explorer shows of the .exe (its version resource,
// icons and manifest), read back by the Windows system calls under wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

const std::string kVersion = NESTMATE_VERSION;
const std::string kZipFolder = "nestmate-" + kVersion + "-windows-x86_64";
const std::string kZip = NESTMATE_WINDOWS_BUILD "/" + kZipFolder + ".zip";

std::vector<std::string> Environment(const fs::path& home = "/tmp") {
  const char* path = std::getenv("PATH");
  return run_command::CleanEnvironment(home.string(), path ? path : "/usr/bin:/bin");
}

// The shell command that runs `program` and its arguments under wine in the build's prefix.
std::string UnderWine(const std::string& program_and_arguments) {
  return Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " + Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") + " " +
         program_and_arguments;
}

// The lines of a text with CR LF ends; a line that ends otherwise fails the test.
std::vector<std::string> CrLfLines(const std::string& text, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.back() != '\r') {
      ADD_FAILURE() << name << " line " << lines.size() + 1 << " does not end with CR LF: " << line;
    } else {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The zip unpacked into a folder of its own, once for the whole program.
class WindowsZip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kZip)) return;
    unpacked_ = new run_command::TempTree;
    unpack_ = run_command::Shell("cmake -E tar xf " + Quoted(kZip), unpacked_->path, Environment());
  }
  static void TearDownTestSuite() {
    delete unpacked_;
    unpacked_ = nullptr;
  }
  void SetUp() override {
    if (!fs::exists(kZip)) GTEST_SKIP() << kZip << " is not built: make windows builds it";
    ASSERT_EQ(unpack_.status, 0) << unpack_.out;
  }
  static fs::path Folder() { return unpacked_->path / kZipFolder; }
  static std::string Readme() { return run_command::ReadFile(Folder() / "README.txt"); }

  static run_command::TempTree* unpacked_;
  static run_command::Result unpack_;
};
run_command::TempTree* WindowsZip::unpacked_ = nullptr;
run_command::Result WindowsZip::unpack_;

// Whether wine is here to run the Windows programs.
bool HaveWine() {
  return fs::exists("/usr/lib/wine/wine64") ||
         run_command::Shell("command -v wine64 || command -v wine", "/", Environment()).status == 0;
}

TEST_F(WindowsZip, TheToolItsDataAndTwoTextsWithinEightyColumns) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(unpacked_->path))
    files.insert(fs::relative(entry.path(), unpacked_->path).string());
  const std::set<std::string> expected = {kZipFolder, kZipFolder + "/nestmate.exe", kZipFolder + "/nestmate.dat",
                                          kZipFolder + "/README.txt", kZipFolder + "/LICENSE.txt"};
  EXPECT_EQ(files, expected);
  for (const char* text : {"README.txt", "LICENSE.txt"}) {
    for (const std::string& line : CrLfLines(run_command::ReadFile(Folder() / text), text))
      EXPECT_LE(line.size(), 80u) << text << ": " << line;
  }
  // The licence is the tree's, with the PC's line ends.
  std::string licence = run_command::ReadFile(NESTMATE_SOURCE_DIR "/LICENSE");
  licence = std::regex_replace(licence, std::regex("\n"), "\r\n");
  EXPECT_EQ(run_command::ReadFile(Folder() / "LICENSE.txt"), licence);
}

// The statuses of the README's table are those the tool's own README lists (the pipe's
// signal aside, which Windows does not have).
TEST_F(WindowsZip, ReadmeListsEveryExitStatus) {
  std::set<std::string> listed, tool;
  const std::vector<std::string> lines = CrLfLines(Readme(), "README.txt");
  bool in_table = false;
  std::smatch m;
  for (const std::string& line : lines) {
    if (line == "Exit status") in_table = true;
    else if (!line.empty() && line[0] != ' ') in_table = false;
    else if (in_table && std::regex_match(line, m, std::regex("  ([0-9]+) .*"))) listed.insert(m[1]);
  }
  std::istringstream readme(run_command::ReadFile(NESTMATE_SOURCE_DIR "/README.md"));
  for (std::string line; std::getline(readme, line);)
    if (std::regex_match(line, m, std::regex("\\| ([0-9]+) \\|.*"))) tool.insert(m[1]);
  EXPECT_FALSE(tool.empty());
  EXPECT_EQ(listed, tool);
}

// Every NESTMATE_PRINTER line of the README, typed into cmd as it stands, then a run that
// prints the list of kind 25: the list is in the file the line names.
TEST_F(WindowsZip, ReadmePrinterSettingsWorkInCmd) {
  if (!HaveWine()) GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
  std::vector<std::string> settings;
  for (const std::string& line : CrLfLines(Readme(), "README.txt")) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 4, "set ") == 0 &&
        line.find("NESTMATE_PRINTER=") != std::string::npos)
      settings.push_back(line.substr(start));
  }
  ASSERT_EQ(settings.size(), 2u) << Readme();
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    run_command::TempTree here;
    for (const char* file : {"nestmate.exe", "nestmate.dat"}) fs::copy_file(Folder() / file, here.path / file);
    run_command::WriteFile(here.path / "answers.txt", "25\r\ny\r\n252\r\n");
    run_command::WriteFile(here.path / "print.cmd", "@echo off\r\n" + setting +
                                                        "\r\nnestmate < answers.txt > transcript.txt\r\n"
                                                        "echo status %ERRORLEVEL%\r\n");
    run_command::Result r = run_command::Shell(UnderWine("cmd /c print.cmd"), here.path, Environment(here.path), "",
                                               60000);
    EXPECT_NE(r.out.find("status 0"), std::string::npos) << r.out << run_command::ReadFile(here.path / "transcript.txt");
    const std::string printout = run_command::ReadFile(here.path / "printout.txt");
    EXPECT_EQ(printout.rfind("Your Kindlekin  can be bred with the following CRITTER:\r\n", 0), 0u) << printout;
    EXPECT_NE(printout.find(" 52 Smokum     90 Glowtoe   114 Blazenib  123 Yib       128 Toastling \r\n"),
              std::string::npos)
        << printout;
  }
}

// What Explorer's Properties show, read back from the zip's .exe with the system's own calls
// (GetFileVersionInfoW, VerQueryValueW, the icon group made into icons, the manifest).
TEST_F(WindowsZip, TheExeCarriesItsVersionIconsAndManifest) {
  if (!HaveWine()) GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
  const fs::path probe = NESTMATE_WINDOWS_BUILD "/tests/wine/exe_resources_probe.exe";
  if (!fs::exists(probe)) GTEST_SKIP() << probe << " is not built: make windows builds it";
  run_command::Result r = run_command::Shell(
      UnderWine(Quoted(probe.string()) + " " + Quoted((Folder() / "nestmate.exe").string())), "/tmp", Environment(), "",
      60000);
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t manifest_at = r.out.find("manifest:\n");
  ASSERT_NE(manifest_at, std::string::npos) << r.out;
  std::set<std::string> facts;
  std::istringstream lines(r.out.substr(0, manifest_at));
  for (std::string line; std::getline(lines, line);) facts.insert(line);
  const std::string numeric = std::regex_replace(kVersion, std::regex("^([0-9]+)\\.([0-9]+)\\.([0-9]+)$"), "$1.$2.$3.0");
  for (const std::string& fact : std::vector<std::string>{
           "ProductName=nestmate", "ProductVersion=" + kVersion, "FileVersion=" + kVersion,
        "FixedFileVersion=" + numeric, "FixedFileType=application", "OriginalFilename=nestmate.exe",
        "CompanyName=the nestmate developers", "FileDescription=nestmate breeding-compatibility index",
        "LegalCopyright=Copyright (c) 2027 the nestmate developers. MIT licence.",
        "icon=16x16 32bpp", "icon=32x32 32bpp", "icon=48x48 32bpp"})
    EXPECT_EQ(facts.count(fact), 1u) << fact << "\n" << r.out;
  const std::string manifest = r.out.substr(manifest_at);
  for (const std::string& part : std::vector<std::string>{
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
           ">true</longPathAware>", ">UTF-8</activeCodePage>", "<requestedExecutionLevel level=\"asInvoker\"",
           "version=\"" + numeric + "\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
}

}  // namespace
