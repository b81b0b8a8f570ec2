// names.cpp: UTF-8 and UTF-16 names, environment values, and device names on Windows.
#include "platform/windows/names.h"

#include <windows.h>

#include <cwctype>

namespace platform {
namespace {

// The reserved names that stand for a device wherever they appear in a path.
// name      the device
constexpr std::wstring_view kDeviceNames[] = {
    L"CON",  // the console
    L"PRN",  // the printer, as LPT1
    L"AUX",  // the first serial port
    L"NUL",  // the bit bucket
};
// Names of numbered ports: the prefix and a digit 1 to 9.
constexpr std::wstring_view kNumberedPorts[] = {L"COM", L"LPT"};
constexpr std::wstring_view kDeviceNamespace = L"\\\\.\\";

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::wstring WideOf(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
  return wide;
}

std::string Utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), count, nullptr, nullptr);
  return narrow;
}

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (needed == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();  // set, and empty
    }
    if (needed < value.size()) {
      value.resize(needed);
      return value;
    }
    value.resize(needed);  // the size it needs, its end included
  }
}

bool IsDevicePath(std::wstring_view path) {
  if (path.starts_with(kDeviceNamespace)) return true;
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  if (name.size() >= 2 && name[1] == L':' && slash == std::wstring_view::npos) name.remove_prefix(2);  // a drive
  name = name.substr(0, name.find_first_of(L".:"));  // "LPT1.txt" and "LPT1:" are LPT1
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  for (std::wstring_view device : kDeviceNames) {
    if (SameLetters(name, device)) return true;
  }
  for (std::wstring_view port : kNumberedPorts) {
    if (name.size() == port.size() + 1 && SameLetters(name.substr(0, port.size()), port) &&
        name.back() >= L'1' && name.back() <= L'9') {
      return true;
    }
  }
  return false;
}

}  // namespace platform
