// special_files.h: files that only POSIX has, made for the tests of what the tool does with
// them: a FIFO, a socket, and a file whose reads the drive fails. Each gives an empty name where
// the machine cannot make it, which the tests skip; where it should and fails, the test fails.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace harness {

// A FIFO at `path`: its name, or "".
inline std::string MakeFifo(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  if (mkfifo(path.c_str(), 0600) == 0) return path.string();
  ADD_FAILURE() << "mkfifo " << path << ": " << std::strerror(errno);
  return {};
#endif
}

// A socket bound at `path` and closed again: its name, or "" (also where the path is too long
// for a socket's address).
inline std::string MakeSocket(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) return {};
  name.copy(address.sun_path, name.size());
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "bind " << path << ": " << std::strerror(errno);
    name.clear();
  }
  close(s);
  return name;
#endif
}

// A file that opens and whose first read the drive refuses, or "": this process's memory,
// whose address 0 is not mapped (EIO).
inline std::string FailingReadFile() {
#ifdef _WIN32
  return {};
#else
  return "/proc/self/mem";
#endif
}

}  // namespace harness
