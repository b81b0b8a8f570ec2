// memory_shortage_test.cpp: an allocation that fails under a real memory limit ends the run as
// every failure does: the one-line "Out of memory" report, status 255, at the step whose
// service ran out, even when no memory at all is left for the report.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <string>

#include "console/field_reader.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The sanitizers' allocators end the process on a refused allocation instead of throwing, and
// hold more address space than any limit here leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsCanFail = false;
#else
constexpr bool kAllocationsCanFail = true;
#endif

// Room left above what the process holds when its address space is limited.
constexpr rlim_t kHeadroom = rlim_t{16} << 20;

// Limits the address space to what the process holds now and a little more.
void LimitMemory() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kHeadroom;
  const rlimit bound{limit, limit};
  if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(98);
}

// Takes every block the allocator still gives, halving the size at each refusal, and then
// every small block of each size it may keep apart for that size alone; keeps them all, so
// that afterwards no allocation succeeds. Taken with malloc, which asks no handler, so that
// the tool learns of no refusal here.
void TakeAllMemory() {
  static void* held = nullptr;
  auto hold = [](size_t size) {
    for (void* block; (block = std::malloc(size)) != nullptr;) {
      *static_cast<void**>(block) = held;
      held = block;
    }
  };
  for (size_t size = size_t{1} << 20; size >= 16; size /= 2) hold(size);
  for (size_t size = 16; size <= 8192; size += 16) hold(size);
}

// Where an allocation of a step is kept: a volatile store, so that the compiler cannot leave
// out the allocation as unused.
void* volatile kept_block = nullptr;

// Asks for one more page as the tool's code would, through operator new.
void AskForAPage() { kept_block = operator new(4096); }

struct ChildRun {
  int status = -1;
  std::string out;
};

// Runs `step` in a child under a memory limit, standard output to a file, and ends it as the
// tool's main does when an allocation fails. `started` false: as before the console is known.
ChildRun RunShortOfMemory(const std::function<void()>& step, bool started = true) {
  FILE* file = std::tmpfile();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(file), 1);
    if (started) {
      StartConsole({false, false, false, 80, 25});
    }
    LimitMemory();
    const RunEnded ended = RunUntilEnd(step);
    if (!ended.ended) _exit(99);  // not reached: the step runs out of memory
    platform::ExitProcess(ended.exit_status);
  }
  ChildRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::rewind(file);
  for (int ch; (ch = std::fgetc(file)) != EOF;) run.out.push_back(static_cast<char>(ch));
  std::fclose(file);
  return run;
}

std::string Report(const std::string& address) { return "\r\nOut of memory in module NESTMATE at address " + address + "\r\n"; }

TEST(MemoryShortageTest, WithNoMemoryLeftTheReportStillComes) {
  if (!kAllocationsCanFail) GTEST_SKIP() << "this build's allocator cannot fail an allocation";
  ChildRun run = RunShortOfMemory([] {
    TakeAllMemory();
    AskForAPage();
  });
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, std::regex(Report("[0-9A-F]{4}:[0-9A-F]{4}")))) << run.out;
}

// The reserve given back at the first refusal is taken as well: the ending itself runs short.
TEST(MemoryShortageTest, ShortEvenForTheEndingTheReportStillComes) {
  if (!kAllocationsCanFail) GTEST_SKIP() << "this build's allocator cannot fail an allocation";
  ChildRun run = RunShortOfMemory([] {
    try {
      TakeAllMemory();
      AskForAPage();
    } catch (const std::bad_alloc&) {
      TakeAllMemory();
      throw;
    }
  });
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, std::regex(Report("[0-9A-F]{4}:[0-9A-F]{4}")))) << run.out;
}

// The start-up rule, for static objects too: the message alone.
TEST(MemoryShortageTest, BeforeTheConsoleIsKnownTheMessageComesAlone) {
  if (!kAllocationsCanFail) GTEST_SKIP() << "this build's allocator cannot fail an allocation";
  ChildRun run = RunShortOfMemory(
      [] {
        TakeAllMemory();
        AskForAPage();
      },
      false);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "Out of memory");
}

TEST(MemoryShortageTest, AServiceThatRunsOutIsReportedAtItsStep) {
  if (!kAllocationsCanFail) GTEST_SKIP() << "this build's allocator cannot fail an allocation";
  const fs::path path = fs::temp_directory_path() / ("memory_shortage_test." + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << "Name\r\n";
  const unsigned line = __LINE__ + 3;
  ChildRun run = RunShortOfMemory([&] {
    OpenForReading(path.string(), 1);
    (void)ReadTextField(1, 1 << 30);  // a fixed text of a gigabyte
  });
  fs::remove(path);
  const FailureLocation at = LocationOf(CallerPlace(__FILE__, line));
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, Report(address));
}

}  // namespace
