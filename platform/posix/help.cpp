// help.cpp: the help's list of what the POSIX build reads from its environment, and its ways
// of asking for help (the common ones alone).
#include "platform/platform.h"

namespace platform {

std::string_view EnvironmentHelp() {
  return "  NESTMATE_PRINTER          the printer: a device, FIFO or file, or |command\n"
         "                            for a spooler (default /dev/lp0)\n"
         "  NESTMATE_PRINTER_TIMEOUT  seconds a printer may take no byte before\n"
         "                            \"Device timeout\" (default 30)\n"
         "  ESCDELAY                  milliseconds after Esc before it counts as the Esc\n"
         "                            key (default 25)\n"
         "  NESTMATE_CONSOLE          tty: the session's terminal is the console even\n"
         "                            with standard input and output both redirected\n"
         "  TERM                      the terminal's type, for its terminfo description\n"
         "  NO_COLOR                  set and not empty: no colours\n"
         "\n"
         "The manual page: man nestmate\n";
}

std::vector<std::string_view> HelpOptions() { return {}; }

}  // namespace platform
