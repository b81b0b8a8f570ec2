// names.h: names on Windows: the seam's UTF-8 names to the system's UTF-16 and back,
// an environment variable read as the system holds it, and the names that are devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `text` (UTF-8) as UTF-16, for the wide system calls; a byte that is no UTF-8 becomes U+FFFD.
std::wstring WideOf(std::string_view text);
// `text` (UTF-16) as UTF-8.
std::string Utf8Of(std::wstring_view text);
// The value of environment variable `name`, from the process's own environment block (which
// the C runtime's copy may not follow); nothing when it is not set.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name);
// Whether `path` names a device rather than a file: anything in the device namespace (\\.\)
// or a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) in any folder, with or
// without an extension or a colon. Such a name is only ever opened, never created.
bool IsDevicePath(std::wstring_view path);

}  // namespace platform
