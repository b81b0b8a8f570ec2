// input_handout.h: how the decoded inputs of a wait reach its caller, the same on every
// platform: keys and key-down events in the order they came, and the break and the pause key
// as stops, with whatever followed them kept for the next wait.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

// Hands out `inputs` from the front: keys to `keys`, events to `events`, the terminal's
// answers to `take_answer`; stops after a break or the pause key, whose followers stay in
// `inputs` for the next call (as on the PC, where the key after the pause key ends that pause).
void HandOutInputs(std::vector<Input>& inputs, InputEvents& events, std::vector<Key>& keys,
                   void (*take_answer)(const Input&));

}  // namespace platform
