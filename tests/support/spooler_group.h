// spooler_group.h: a spooler's process group seen from a test: the group's number, as the
// spooler notes it in a file, and whether any process of it still runs, for the tests that
// end a run with a spooler and check that nothing of it is left.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace spooler_group {

// A spooler command's opening that notes its process group (its shell's own number, as the
// port makes it a group's leader) in `file`, whole or not at all.
inline std::string NoteGroupIn(const std::string& file) {
  return "echo $$ > " + file + ".part; mv " + file + ".part " + file + "; ";
}

// The process group noted in `file`, once it is there (at most `timeout_ms`), or 0.
inline pid_t NotedGroup(const std::string& file, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 10);
  std::ifstream in(file);
  pid_t group = 0;
  in >> group;
  return group;
}

// The processes of process group `group` that still run (zombies, which have ended, aside).
inline std::vector<pid_t> LiveMembers(pid_t group) {
  std::vector<pid_t> live;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/PID/stat: pid (comm) state ppid pgrp ...; comm may hold blanks and parentheses.
    std::ifstream in(entry.path() / "stat");
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') live.push_back(std::stoi(name));
  }
  return live;
}

// Whether every process of `group` has ended within `timeout_ms`; asked again every 20 ms, a
// bound and not a pace. What is left then is killed, so that no test leaves it behind.
inline bool EndsWithin(pid_t group, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!LiveMembers(group).empty()) {
    if (std::chrono::steady_clock::now() > end) {
      kill(-group, SIGKILL);
      return false;
    }
    poll(nullptr, 0, 20);
  }
  return true;
}

}  // namespace spooler_group
