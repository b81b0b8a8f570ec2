// process.cpp: the process's ends: the normal one after the give-back and the last
// flush, the one at once, and the emergency give-back prepared beforehand, which needs no
// memory and may run on the control handler's thread.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/windows/console.h"

namespace platform {
namespace {

// All the emergency give-back touches, in static storage.
struct Emergency {
  std::atomic<bool> armed{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  ConsoleAsFound found;
  char vt_reset[512] = {};  // ASCII only: it needs no code page
  DWORD vt_reset_size = 0;
};
Emergency emergency;

}  // namespace

void PrepareEmergencyGiveBack(const WindowsConsole& console, const std::string& vt_reset) {
  emergency.armed = false;  // a half-written set is never used
  emergency.input = console.input;
  emergency.output = console.output;
  emergency.found = console.found;
  emergency.vt_reset_size = static_cast<DWORD>(std::min(vt_reset.size(), sizeof emergency.vt_reset));
  std::memcpy(emergency.vt_reset, vt_reset.data(), emergency.vt_reset_size);
  emergency.armed = true;
}

void DisarmEmergencyGiveBack() { emergency.armed = false; }

void EmergencyGiveBack() {
  if (!emergency.armed.exchange(false)) return;
  DWORD written = 0;
  if (emergency.vt_reset_size > 0) {
    WriteFile(emergency.output, emergency.vt_reset, emergency.vt_reset_size, &written, nullptr);
  }
  const ConsoleAsFound& f = emergency.found;
  if (f.have_input_mode) SetConsoleMode(emergency.input, f.input_mode);
  if (f.have_output_mode) SetConsoleMode(emergency.output, f.output_mode);
  if (f.input_code_page != 0) SetConsoleCP(f.input_code_page);
  if (f.output_code_page != 0) SetConsoleOutputCP(f.output_code_page);
  if (f.have_cursor) SetConsoleCursorInfo(emergency.output, &f.cursor);
  if (f.have_attributes) SetConsoleTextAttribute(emergency.output, f.attributes);
}

void ExitProcess(int status) {
  GiveBackConsole();
  FlushOutput();
  ::ExitProcess(static_cast<UINT>(status));
}

void ExitNow(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
