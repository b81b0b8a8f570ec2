// child_process.h: another program started by a test, its standard output a file, closed, or a
// pipe whose reader has gone, its end awaited with a bound and told as an exit status or a
// signal; whether a process has gone; the same calls on every machine that has processes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/windows/names.h"
#else
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "temp_folder.h"

namespace harness {

// How a child ended.
struct ChildEnd {
  bool exited = false;  // it exited (or the system ended it as a program does): `code` tells
  int code = -1;
  int signal = 0;       // the signal that ended it (POSIX); 0 when it exited
};

// Where a child's standard output goes.
enum class ChildOutput : uint8_t {
  Inherited,   // this process's own
  ToFile,      // `output_file`, made anew (or a device, as it is)
  Closed,      // none at all: closed from the start
  ReaderGone,  // a pipe whose reading end was closed before the child began
};

struct ChildSpec {
  std::string program;  // UTF-8
  std::vector<std::string> arguments;
  ChildOutput output = ChildOutput::Inherited;
  std::string output_file;
  std::string error_file;     // standard error to this file; empty: this process's own
  bool unprivileged = false;  // run by root: the child gives up root first (POSIX)
};

// Whether this process may read and write any file whatever its permissions say (POSIX root),
// so that a test of a refusal must run in an unprivileged child.
inline bool Privileged() {
#ifdef _WIN32
  return false;
#else
  return geteuid() == 0;
#endif
}

// Why a permission can refuse this process nothing, neither here nor in a child that gives up
// what this one may do; nullptr where a refusal can be seen. POSIX root gives itself up in the
// child; a Windows program has no user to become, and under wine run by root even a read-only
// file takes its writes; nor has a WebAssembly program under node.
inline const char* WhyNoPermissionRefuses() {
#ifdef _WIN32
  static const bool writes_read_only = [] {
    TempFolder folder("probe");
    harness::WriteFile(folder / "read-only", "");
    std::filesystem::permissions(folder / "read-only", std::filesystem::perms::owner_read);
    HANDLE file = CreateFileW((folder / "read-only").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }();
  return writes_read_only ? "this process writes even read-only files (wine run by root), and has no user to become"
                          : nullptr;
#elif defined(__EMSCRIPTEN__)
  return "a WebAssembly program cannot tell which user runs node (its user id is always 0), nor become another";
#else
  return nullptr;
#endif
}

// The user an unprivileged child becomes (POSIX's nobody).
inline constexpr int kUnprivilegedUser = 65534;

// Makes `path` the unprivileged child's own where this process is privileged, so that what
// refuses that child is the permissions of `path` alone, not that the file is another's.
inline void HandToUnprivileged(const std::filesystem::path& path) {
#ifndef _WIN32
  if (Privileged() && chown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
    ADD_FAILURE() << "cannot hand " << path << " to the unprivileged user";
  }
#else
  (void)path;
#endif
}

inline long ThisProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

inline void PauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// Everything on standard input, byte for byte, to its end.
inline std::string StandardInputWhole() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string all;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) all.append(block, got);
  return all;
}

#ifdef _WIN32

// `argument` quoted as the C runtime splits a command line.
inline std::wstring CommandLineWord(const std::wstring& argument) {
  std::wstring word = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    word.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    word += c;
    backslashes = 0;
  }
  word.append(backslashes * 2, L'\\');
  return word + L"\"";
}

// An inheritable copy of one of this process's standard handles, or nullptr.
inline HANDLE InheritableCopy(DWORD which) {
  HANDLE own = GetStdHandle(which), copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
  DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// A file made anew (or a device opened) for a child to write to.
inline HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(platform::WideOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handle a child's standard output is, by `spec`; nullptr for none.
inline HANDLE ChildOutputHandle(const ChildSpec& spec) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  switch (spec.output) {
    case ChildOutput::Inherited: return InheritableCopy(STD_OUTPUT_HANDLE);
    case ChildOutput::ToFile: return InheritableFile(spec.output_file);
    case ChildOutput::Closed: return nullptr;
    case ChildOutput::ReaderGone:
      if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return nullptr;
      CloseHandle(read_end);
      return write_end;
  }
  return nullptr;
}

class Child {
 public:
  explicit Child(const ChildSpec& spec) {
    std::wstring line = CommandLineWord(platform::WideOf(spec.program));
    for (const std::string& argument : spec.arguments) line += L" " + CommandLineWord(platform::WideOf(argument));
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = ChildOutputHandle(spec);
    startup.hStdError = spec.error_file.empty() ? InheritableCopy(STD_ERROR_HANDLE) : InheritableFile(spec.error_file);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(platform::WideOf(spec.program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &started)) {
      CloseHandle(started.hThread);
      process_ = started.hProcess;
      id_ = static_cast<long>(started.dwProcessId);
    }
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }
  ~Child() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return process_ != nullptr; }
  long id() const { return id_; }

  // Waits at most `bound_ms` for the end; a child that is not done by then is a failure of
  // the test, and is ended.
  ChildEnd Wait(int bound_ms) {
    ChildEnd end;
    if (process_ == nullptr) return end;
    if (WaitForSingleObject(process_, static_cast<DWORD>(bound_ms)) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the child did not end within " << bound_ms << " ms, and was ended";
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
      return end;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    end.exited = true;
    end.code = static_cast<int>(code);
    return end;
  }

 private:
  HANDLE process_ = nullptr;
  long id_ = 0;
};

// Whether process `id` has ended, waiting for that at most `bound_ms`.
inline bool ProcessGone(long id, int bound_ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return true;
  const bool gone = WaitForSingleObject(process, static_cast<DWORD>(bound_ms)) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

#else

// The exit status of a child that could not give up root.
inline constexpr int kCannotGiveUpRoot = 97;

class Child {
 public:
  explicit Child(const ChildSpec& spec) {
    std::vector<std::string> words = {spec.program};
    words.insert(words.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = OutputDescriptor(spec);
    const int err = spec.error_file.empty() ? -1 : open(spec.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) RunInChild(spec, argv, in, out, err);
    for (int fd : {in, out, err}) {
      if (fd >= 0) close(fd);
    }
  }
  ~Child() {
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  long id() const { return static_cast<long>(pid_); }

  // Waits at most `bound_ms` for the end; a child that is not done by then is a failure of
  // the test, and is ended.
  ChildEnd Wait(int bound_ms) {
    ChildEnd end;
    if (pid_ <= 0 || ended_) return end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the child did not end within " << bound_ms << " ms, and was ended";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ended_ = true;
        return end;
      }
      PauseBriefly();
    }
    ended_ = true;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
  }

 private:
  // The descriptor the child's standard output is, by `spec`; -1 for none.
  static int OutputDescriptor(const ChildSpec& spec) {
    int pipe_ends[2];
    switch (spec.output) {
      case ChildOutput::Inherited: return fcntl(1, F_DUPFD_CLOEXEC, 3);
      case ChildOutput::ToFile: return open(spec.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      case ChildOutput::Closed: return -1;
      case ChildOutput::ReaderGone:
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
        close(pipe_ends[0]);
        return pipe_ends[1];
    }
    return -1;
  }

  // In the forked child: its standard streams, the signal state of a fresh process, root
  // given up when asked, then the program. Never returns.
  [[noreturn]] static void RunInChild(const ChildSpec& spec, std::vector<char*>& argv, int in, int out, int err) {
    dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
    } else {
      close(1);
    }
    if (err >= 0) dup2(err, 2);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (spec.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0)) {
      _exit(kCannotGiveUpRoot);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }

  pid_t pid_ = -1;
  bool ended_ = false;
};

// Whether process `id` has ended (a zombie has), waiting for that at most `bound_ms`.
inline bool ProcessGone(long id, int bound_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  for (;;) {
    if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(id) + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    PauseBriefly();
  }
}

#endif

}  // namespace harness
