// terminal_modes.cpp: raw mode in, exact settings back.
#include "platform/posix/terminal_modes.h"

#include <cerrno>

namespace platform {

termios RawModeOf(const termios& settings) {
  termios raw = settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON);
  // Output bytes go out as they are: the renderer sends its own CR and LF.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool EnterRawMode(int fd, const termios& raw) {
  // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay in the type-ahead.
  while (tcsetattr(fd, TCSADRAIN, &raw) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void RestoreMode(int fd, const termios& saved) {
  while (tcsetattr(fd, TCSADRAIN, &saved) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
