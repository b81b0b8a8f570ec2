// helpers.cpp: the helper processes of the contract cases (this program started again with
// kHelperFlag), the marker files they signal by, the seam's steps as the cases take them, and
// the program's main, which is the test runner unless it is started as a helper.
#include "helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "machine.h"
#include "temp_folder.h"

namespace contract {
namespace {

using platform::PrinterStatus;
using platform::PrinterWait;

// `word` quoted for the machine's command interpreter.
std::string ShellWord(const std::string& word) {
  if (kThisMachine.quoting == Quoting::Double) return "\"" + word + "\"";
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A helper's exit status: 0 when every step went as it should.
int StatusOf(bool ok) { return ok ? 0 : 1; }

// hold-printout FOLDER: a run that holds a printout of the printer its environment names:
// one byte printed, then "holding"; once "release" comes, the printout ends ("ended") with the
// port still open, which closes once "quit" comes.
int HoldPrintout(const std::vector<std::string>& arguments) {
  const fs::path folder = harness::PathOf(arguments.at(0));
  bool ok = platform::OpenPrinterPort() == PrinterStatus::Ok && Print("h") == PrinterStatus::Ok;
  Mark(folder / "holding");
  ok = AwaitMark(folder / "release") && ok;
  platform::EndPortPrintout();
  Mark(folder / "ended");
  ok = AwaitMark(folder / "quit") && ok;
  return StatusOf(platform::ClosePrinterPort(PrinterWait::UpToTimeout) == PrinterStatus::Ok && ok);
}

// print-lines TAG COUNT FOLDER: once "go" comes, prints COUNT lines "TAG n" as one printout.
int PrintLines(const std::vector<std::string>& arguments) {
  bool ok = platform::OpenPrinterPort() == PrinterStatus::Ok && AwaitMark(harness::PathOf(arguments.at(2)) / "go");
  const int count = std::atoi(arguments.at(1).c_str());
  for (int line = 0; ok && line < count; ++line) {
    ok = Print(arguments.at(0) + " " + std::to_string(line) + "\r\n") == PrinterStatus::Ok;
  }
  platform::EndPortPrintout();
  return StatusOf(platform::ClosePrinterPort(PrinterWait::UpToTimeout) == PrinterStatus::Ok && ok);
}

// copy-input FILE: a spooler that copies its standard input to FILE.
int CopyInput(const std::vector<std::string>& arguments) {
  harness::WriteFile(harness::PathOf(arguments.at(0)), harness::StandardInputWhole());
  return 0;
}

[[noreturn]] void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// hang PIDFILE: a spooler that never reads and never ends, and starts one more process that
// never ends; the two process ids go to PIDFILE.
int Hang(const std::vector<std::string>& arguments) {
  harness::Child other(HelperSpec("sleep-forever"));
  Mark(harness::PathOf(arguments.at(0)), std::to_string(harness::ThisProcessId()) + " " + std::to_string(other.id()));
  SleepForever();
}

// printer-refusal: the class PrinterRefusal ends in, as the exit status.
int PrinterRefusalStatus(const std::vector<std::string>&) { return static_cast<int>(PrinterRefusal()); }

// data-file-refusal NAME: the class reading the data file NAME ends in, as the exit status.
int DataFileRefusalStatus(const std::vector<std::string>& arguments) {
  return static_cast<int>(ReadDataFile(arguments.at(0)));
}

// write-output COUNT: COUNT bytes to redirected standard output, and the end as the tool's.
int WriteOutput(const std::vector<std::string>& arguments) {
  platform::HoldStandardStreams();
  const std::string bytes = OutputBytes(static_cast<size_t>(std::atoi(arguments.at(0).c_str())));
  platform::WriteOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  platform::ExitProcess(0);
}

// sleep-then-end TEXT: TEXT to standard output, a sleep, and the end at once (which flushes
// nothing): status 3.
int SleepThenEnd(const std::vector<std::string>& arguments) {
  platform::HoldStandardStreams();
  platform::WriteOutput(reinterpret_cast<const uint8_t*>(arguments.at(0).data()), arguments.at(0).size());
  platform::SleepMs(1);
  platform::ExitNow(3);
}

using HelperRun = int (*)(const std::vector<std::string>&);
const std::map<std::string, HelperRun> kHelpers = {
    {"hold-printout", HoldPrintout},
    {"print-lines", PrintLines},
    {"copy-input", CopyInput},
    {"hang", Hang},
    {"sleep-forever", [](const std::vector<std::string>&) -> int { SleepForever(); }},
    {"printer-refusal", PrinterRefusalStatus},
    {"data-file-refusal", DataFileRefusalStatus},
    {"write-output", WriteOutput},
    {"sleep-then-end", SleepThenEnd},
};

}  // namespace

harness::ChildSpec HelperSpec(const std::string& mode, const std::vector<std::string>& arguments) {
  harness::ChildSpec launch;
  launch.program = platform::ExecutablePath();
  launch.arguments = {kHelperFlag, mode};
  launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
  return launch;
}

std::string HelperCommand(const std::string& mode, const std::vector<std::string>& arguments) {
  std::string command = ShellWord(platform::ExecutablePath()) + " " + kHelperFlag + " " + mode;
  for (const std::string& argument : arguments) command += " " + ShellWord(argument);
  return command;
}

std::string OutputBytes(size_t count) {
  std::string bytes;
  for (int line = 0; bytes.size() < count; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  bytes.resize(count);
  return bytes;
}

void Mark(const fs::path& path, const std::string& text) {
  fs::path part = path;
  part += ".part";
  harness::WriteFile(part, text);
  fs::rename(part, path);
}

bool AwaitMark(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessBoundMs);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    harness::PauseBriefly();
  }
  return true;
}

PrinterStatus Print(const std::string& text) {
  for (char c : text) {
    const PrinterStatus status = platform::WritePrinterByte(static_cast<uint8_t>(c), PrinterWait::UpToTimeout);
    if (status != PrinterStatus::Ok) return status;
  }
  return PrinterStatus::Ok;
}

PrinterStatus PrinterRefusal() {
  PrinterStatus status = platform::OpenPrinterPort();
  if (status != PrinterStatus::Ok) return status;
  status = Print("x");
  const PrinterStatus closed = platform::ClosePrinterPort(PrinterWait::UpToTimeout);
  return status != PrinterStatus::Ok ? status : closed;
}

platform::FileStatus ReadDataFile(const std::string& name, std::string* bytes) {
  platform::FileHandle handle = platform::kNoFile;
  uint8_t block[16];
  size_t got = 0;
  platform::FileStatus status = platform::OpenDataFile(name, handle, block, sizeof block, got);
  if (status != platform::FileStatus::Ok) return status;
  std::string all(reinterpret_cast<char*>(block), got);
  do {
    status = platform::ReadDataFile(handle, block, 7, got);
    all.append(reinterpret_cast<char*>(block), status == platform::FileStatus::Ok ? got : 0);
  } while (status == platform::FileStatus::Ok && got > 0);
  platform::CloseDataFile(handle);
  if (bytes != nullptr) *bytes = all;
  return status;
}

int RefusalAsUser(bool needs_unprivileged, const std::string& mode, const std::vector<std::string>& arguments) {
  if (!needs_unprivileged || !harness::Privileged()) return kHelpers.at(mode)(arguments);
  harness::ChildSpec launch = HelperSpec(mode, arguments);
  launch.unprivileged = true;
  harness::Child child(launch);
  const harness::ChildEnd end = child.Wait(kProcessBoundMs);
  return end.exited ? end.code : -1;
}

int RunHelper(const std::vector<std::string>& arguments) {
  const auto helper = arguments.empty() ? kHelpers.end() : kHelpers.find(arguments[0]);
  if (helper == kHelpers.end()) return 125;
  return helper->second(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

}  // namespace contract

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == contract::kHelperFlag) {
    return contract::RunHelper(std::vector<std::string>(argv + 2, argv + argc));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
