// shift_state.h: the Linux console's modifier and lock keys as they are now, so
// that a modifier pressed alone, which sends no byte, can still be seen.
#pragma once

namespace platform {

// The state of the Linux console `fd`: bits 0-7 the modifiers held down (Shift, AltGr,
// Ctrl, Alt, and their left and right halves), bits 8-10 the lock keys' states (Scroll,
// Num, Caps Lock). -1 where `fd` is not a Linux console or the kernel refuses to tell.
int ConsoleShiftState(int fd);
// Whether a key went down between two readings: a modifier that was up is held down, or a
// lock key changed its state.
bool ModifierWentDown(int before, int after);

}  // namespace platform
