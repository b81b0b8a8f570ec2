// input.cpp: the waits for input of the web machine: the page's key events mapped to PC
// keys as the Windows console's are, the wait handing the page back its time until a key
// comes; and redirected standard input under node, read as it comes.
#include <cerrno>
#include <unistd.h>

#include "platform/console.h"
#include "platform/input_handout.h"
#include "platform/terminal/key_events.h"
#include "platform/web/host.h"

namespace platform {
namespace {

// The input one browser key event gives, if any, after those decoded so far.
void AddKeyEvent(const web::BrowserKeyEvent& event, std::vector<Input>& inputs) {
  std::optional<ConsoleKeyEvent> console = web::ConsoleEventOf(event);
  if (!console) return;
  const MappedKeyEvent mapped = MapKeyEvent(*console);
  switch (mapped.kind) {
    case KeyEventKind::kNothing: break;
    case KeyEventKind::kKey: inputs.push_back(KeyInput(mapped.key)); break;
    case KeyEventKind::kKeyDown: inputs.push_back(EventInput(InputKind::kKeyDown)); break;
    case KeyEventKind::kPause: inputs.push_back(EventInput(InputKind::kPause)); break;
    case KeyEventKind::kBreak: inputs.push_back(EventInput(InputKind::kBreak)); break;
  }
}

// Maps every key event the page has waiting.
void TakeKeyEvents() {
  web::BrowserKeyEvent event;
  while (web::HostTakeKeyEvent(event)) AddKeyEvent(event, TheConsole().inputs);
}

// The page asks no question a terminal would answer.
void NoAnswers(const Input&) {}

}  // namespace

InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys) {
  FlushOutput();
  InputEvents events;
  if (!web::HostHasPage()) {
    events.no_keyboard = true;
    return events;
  }
  const int64_t deadline = timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
  for (;;) {
    TakeKeyEvents();
    HandOutInputs(TheConsole().inputs, events, keys, NoAnswers);
    if (events.break_pressed || events.key_down || events.pause_pressed) break;
    const int64_t left = deadline < 0 ? -1 : deadline - MonotonicMs();
    if (timeout_ms == 0 || (deadline >= 0 && left <= 0)) break;
    // A key up, or a key the PC has no use for, wakes the wait without ending it.
    web::HostAwaitKeyEvent(static_cast<int>(left));
  }
  return events;
}

bool KeyIncomplete() { return false; }  // every key event is a whole key

std::ptrdiff_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  for (;;) {
    const ssize_t n = read(0, bytes, count);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

}  // namespace platform
