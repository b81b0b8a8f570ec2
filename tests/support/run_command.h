// run_command.h: runs a shell command line as a user would type it, with no terminal at all,
// in a given directory and environment, its standard output and error caught together, and
// its end awaited with a bound; plus the small file helpers the install tests share.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace run_command {

namespace fs = std::filesystem;

// What a command left behind.
struct Result {
  std::string out;  // standard output and standard error, interleaved as written
  int status = -1;  // exit code; -1 when a signal ended it or it had to be killed
};

using harness::ReadFile;
using harness::WriteFile;
// A fresh directory under the temp dir, removed with everything in it at the end.
using TempTree = harness::TempFolder;

// The environment every command gets: the search path, a home, and the given extras; none
// of the caller's own (a make of the caller's, say, would leak its MAKEFLAGS into ours).
inline std::vector<std::string> CleanEnvironment(const std::string& home, const std::string& path,
                                                 const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env = {"PATH=" + path, "HOME=" + home, "LC_ALL=C.UTF-8"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Waits for `pid` at most `timeout_ms`; kills it when it does not end, as a test failure.
inline int WaitOrKill(pid_t pid, int timeout_ms, const std::string& what) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) == 0) {
      ADD_FAILURE() << "did not end within " << timeout_ms << " ms, killed: " << what;
      kill(pid, SIGKILL);
    }
    close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Runs `command` through /bin/sh in `dir` with exactly `env`, `input` as its standard input,
// in a session of its own (so it has no terminal), for at most `timeout_ms`.
inline Result Shell(const std::string& command, const fs::path& dir, const std::vector<std::string>& env,
                  const std::string& input = "", int timeout_ms = 120000) {
  Result result;
  TempTree io;
  const fs::path in_path = io.path / "input", out_path = io.path / "output";
  WriteFile(in_path, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string shell = "/bin/sh", dash_c = "-c", line = command;
  char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(failed);
    return result;
  }
  int status = WaitOrKill(pid, timeout_ms, command);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadFile(out_path);
  return result;
}

// `text` quoted for /bin/sh.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace run_command
