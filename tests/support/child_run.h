// child_run.h: a step that ends the process, run in a child of the test (GoogleTest's death
// tests: a fork on POSIX, this program started again for the one test on Windows), with its exit
// status and, byte for byte, what it wrote to standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "child_process.h"
#include "environment.h"
#include "stream_capture.h"
#include "temp_folder.h"

namespace harness {

struct ChildRun {
  int status = -1;  // the exit status; -1 when it did not exit (a signal)
  std::string out;  // what it wrote to standard output
};

// The exit status in what a death test's child ended with; -1 for an end by a signal.
inline int ExitStatusOf(int ended) {
#ifdef _WIN32
  return ended;
#else
  return WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
#endif
}

// The file a child's standard output goes to. The parent names it, and the name reaches a child
// that is this program started again through the environment it inherits, since such a child
// runs the test's code before the step too.
inline std::string ChildOutputFile() {
  constexpr const char* kVariable = "NESTMATE_CHILD_RUN_OUTPUT";
  if (::testing::internal::InDeathTestChild()) {
    const char* given = std::getenv(kVariable);
    return given != nullptr ? given : "";
  }
  static int made = 0;
  const std::string name = Utf8Name(std::filesystem::temp_directory_path() /
                                    ("nestmate-child-run-" + std::to_string(ThisProcessId()) + "-" +
                                     std::to_string(++made)));
  SetVariable(kVariable, name);
  return name;
}

// Runs `step`, which must end the process, in a child; its status and standard output. A step
// that returns is a failure of the test. The code of a test between two of these must not
// depend on the first's result: a child started again runs it with none.
inline ChildRun RunInChild(const std::function<void()>& step) {
  ChildRun run;
  const std::string output = ChildOutputFile();
  EXPECT_EXIT(
      {
        PutInPlace(1, PathOf(output));
        step();
        std::fputs("the step returned instead of ending the process", stderr);
        std::_Exit(125);
      },
      [&run](int ended) {
        run.status = ExitStatusOf(ended);
        return true;
      },
      "");
  run.out = ReadFile(PathOf(output));
  std::error_code ignored;
  std::filesystem::remove(PathOf(output), ignored);
  return run;
}

}  // namespace harness
