// terminal_descriptions.h: the terminal descriptions the terminal engine's tests read: terminfo's,
// which only POSIX has (the Windows console and the page describe no terminal), and the
// built-in one every machine has.
#pragma once

#include "platform/terminal/terminal_caps.h"

#ifndef _WIN32
#include "platform/posix/terminfo.h"
#endif

namespace harness {

// Why this machine has no terminfo description to read; nullptr where it has.
inline const char* WhyNoTerminfo() {
#ifdef _WIN32
  return "Windows has no terminfo descriptions";
#else
  return nullptr;
#endif
}

// Reads terminfo's description `name`; false where there is none.
inline bool LoadDescription(const char* name, platform::TerminalCaps& caps) {
#ifdef _WIN32
  (void)name;
  (void)caps;
  return false;
#else
  return platform::LoadTerminalCaps(name, caps);
#endif
}

}  // namespace harness
