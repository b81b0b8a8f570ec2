// keyboard.cpp: the type-ahead between the platform's key decoder and line entry.
#include "console/keyboard.h"

#include <deque>
#include <vector>

#include "console/console_facts.h"
#include "console/console_state.h"
#include "console/text_screen.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

// Generous, so that a paste is never lost; a flood beyond it is dropped with a beep.
constexpr size_t kTypeAheadLimit = 1 << 16;

TypeAhead& typed = console.type_ahead;  // this file's part of the console's state

// Takes in every key typed so far (breaks and the pause key included, and a key whose bytes
// are still arriving), as PumpKeyboard does, but waiting at most until `deadline_ms`; so that
// the next PumpKeyboard reports only keys that go down after.
void TakeKeysTypedSoFar(int64_t deadline_ms) {
  for (;;) {
    int64_t left = deadline_ms - platform::MonotonicMs();
    if (left <= 0) return;
    if (PumpKeyboard(0)) continue;  // more may wait behind a break or the pause key
    if (typed.no_keyboard || !platform::KeyIncomplete()) return;
    // The rest of a key begun before, or the end of the wait that makes an Esc a lone one.
    PumpKeyboard(static_cast<int>(left));
  }
}

}  // namespace

void QueueKey(platform::Key key) {
  if (typed.keys.size() >= kTypeAheadLimit) {
    platform::RingBell();
    return;
  }
  typed.keys.push_back(key);
}

bool PumpKeyboard(int timeout_ms) {
  typed.arrived.clear();
  platform::InputEvents events = WaitForKeys(timeout_ms, typed.arrived);
  typed.no_keyboard = events.no_keyboard;
  for (platform::Key key : typed.arrived) QueueKey(key);
  if (events.break_pressed) {
    typed.keys.clear();
    QueueKey(platform::kBreakKey);
  }
  if (events.pause_pressed) typed.pause_pending = true;
  return events.key_down || events.break_pressed || events.pause_pressed || !typed.arrived.empty();
}

void AwaitKeyDown(int timeout_ms) {
  const int64_t deadline = platform::MonotonicMs() + timeout_ms;
  ShowBeforeWait(false);  // a wait even where the keys typed so far fill it
  TakeKeysTypedSoFar(deadline);
  for (;;) {
    int64_t left = deadline - platform::MonotonicMs();
    if (left <= 0 || typed.no_keyboard) return;
    if (PumpKeyboard(static_cast<int>(left))) return;
  }
}

size_t KeysWaiting() { return typed.keys.size(); }

platform::Key PeekKey(size_t index) { return typed.keys[index]; }

bool TakeKey(platform::Key& key) {
  if (typed.keys.empty()) return false;
  key = typed.keys.front();
  typed.keys.pop_front();
  return true;
}

bool AwaitKeyboard() {
  if (!HasDisplay()) return false;
  PumpKeyboard(-1);
  return !typed.no_keyboard;
}

platform::Key ReadKey() {
  platform::Key key;
  while (!TakeKey(key)) {
    // Without a terminal no key can ever come; the break key ends the wait instead of a hang.
    if (!AwaitKeyboard()) return platform::kBreakKey;
  }
  return key;
}

void DiscardTypeAhead() {
  PumpKeyboard(0);
  typed.keys.clear();
  typed.pause_pending = false;
}

bool TakePauseKey() {
  bool was = typed.pause_pending;
  typed.pause_pending = false;
  return was;
}
