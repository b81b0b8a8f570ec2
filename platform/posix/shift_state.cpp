// shift_state.cpp: the Linux console's shift state by TIOCLINUX, its locks by KDGKBLED.
#include "platform/posix/shift_state.h"

#include <linux/kd.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

namespace platform {

int ConsoleShiftState(int fd) {
  if (fd < 0) return -1;
  char request = TIOCL_GETSHIFTSTATE;  // the kernel writes the state over the subcode
  if (ioctl(fd, TIOCLINUX, &request) != 0) return -1;
  int state = static_cast<unsigned char>(request);
  char locks = 0;
  if (ioctl(fd, KDGKBLED, &locks) == 0) state |= (locks & (LED_SCR | LED_NUM | LED_CAP)) << 8;
  return state;
}

bool ModifierWentDown(int before, int after) {
  if (before < 0 || after < 0) return false;
  return (after & ~before & 0xFF) != 0 || ((after ^ before) & 0x700) != 0;
}

}  // namespace platform
