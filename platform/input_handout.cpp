// input_handout.cpp: the decoded inputs handed out in their order, up to a break or the pause key.
#include "platform/input_handout.h"

namespace platform {

// Flags in `events` are set here but not cleared, so a break or pause already set on entry hands
// out nothing.
void HandOutInputs(std::vector<Input>& inputs, InputEvents& events, std::vector<Key>& keys,
                   void (*take_answer)(const Input&)) {
  size_t used = 0;
  while (used < inputs.size() && !events.break_pressed && !events.pause_pressed) {
    // Counted before the switch, so the break or pause that ends the loop is itself consumed.
    const Input& in = inputs[used++];
    switch (in.kind) {
      case InputKind::kKey:
        keys.push_back(in.key);
        events.key_down = true;
        break;
      case InputKind::kKeyDown:
        events.key_down = true;
        break;
      case InputKind::kBreak:
        events.break_pressed = events.key_down = true;
        break;
      case InputKind::kPause:
        events.pause_pressed = events.key_down = true;
        break;
      case InputKind::kProtocolAnswer:
      case InputKind::kDeviceAnswer:
      case InputKind::kBackgroundAnswer:
        take_answer(in);
        break;
    }
  }
  // Erased in one go after the loop, since `in` refers into the vector; for key, break, key,
  // `used` is 2 and the last key stays.
  inputs.erase(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace platform
