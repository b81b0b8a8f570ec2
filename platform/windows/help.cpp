// help.cpp: the help's list of what the Windows build reads from its environment, and the
// Windows way of asking for help.
#include "platform/platform.h"

namespace platform {

std::string_view EnvironmentHelp() {
  return "  NESTMATE_PRINTER          the printer: a device (LPT1, COM1, \\\\.\\pipe\\name),\n"
         "                            a file, or |command for a spooler run by the\n"
         "                            command interpreter (default LPT1)\n"
         "  NESTMATE_PRINTER_TIMEOUT  seconds a printer may take no byte before\n"
         "                            \"Device timeout\" (default 30)\n"
         "  NESTMATE_CONSOLE          cells or vt: how the screen is drawn (default: vt\n"
         "                            where the console has it)\n"
         "  NO_COLOR                  set and not empty: no colours\n"
         "\n"
         "More in README.txt beside nestmate.exe.\n";
}

std::vector<std::string_view> HelpOptions() { return {"/?", "-?"}; }

}  // namespace platform
