// keyboard.cpp: the type-ahead between the platform's key decoder and line entry.
#include "console/keyboard.h"

#include <deque>
#include <vector>

#include "console/console_facts.h"
#include "console/text_screen.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

// Generous, so that a paste is never lost; a flood beyond it is dropped with a beep.
constexpr size_t kTypeAheadLimit = 1 << 16;

std::deque<platform::Key> type_ahead;
bool pause_pending = false;
bool no_keyboard = false;  // the platform's last wait found no keyboard: no key can come
std::vector<platform::Key> arrived;

// Takes in every key typed so far (breaks and the pause key included, and a key whose bytes
// are still arriving), as PumpKeyboard does, but waiting at most until `deadline_ms`; so that
// the next PumpKeyboard reports only keys that go down after.
void TakeKeysTypedSoFar(int64_t deadline_ms) {
  for (;;) {
    int64_t left = deadline_ms - platform::MonotonicMs();
    if (left <= 0) return;
    if (PumpKeyboard(0)) continue;  // more may wait behind a break or the pause key
    if (no_keyboard || !platform::KeyIncomplete()) return;
    // The rest of a key begun before, or the end of the wait that makes an Esc a lone one.
    PumpKeyboard(static_cast<int>(left));
  }
}

}  // namespace

void QueueKey(platform::Key key) {
  if (type_ahead.size() >= kTypeAheadLimit) {
    platform::RingBell();
    return;
  }
  type_ahead.push_back(key);
}

bool PumpKeyboard(int timeout_ms) {
  arrived.clear();
  platform::InputEvents events = WaitForKeys(timeout_ms, arrived);
  no_keyboard = events.no_keyboard;
  for (platform::Key key : arrived) QueueKey(key);
  if (events.break_pressed) {
    type_ahead.clear();
    QueueKey(platform::kBreakKey);
  }
  if (events.pause_pressed) pause_pending = true;
  return events.key_down || events.break_pressed || events.pause_pressed || !arrived.empty();
}

void AwaitKeyDown(int timeout_ms) {
  const int64_t deadline = platform::MonotonicMs() + timeout_ms;
  ShowBeforeWait(false);  // a wait even where the keys typed so far fill it
  TakeKeysTypedSoFar(deadline);
  for (;;) {
    int64_t left = deadline - platform::MonotonicMs();
    if (left <= 0 || no_keyboard) return;
    if (PumpKeyboard(static_cast<int>(left))) return;
  }
}

size_t KeysWaiting() { return type_ahead.size(); }

platform::Key PeekKey(size_t index) { return type_ahead[index]; }

bool TakeKey(platform::Key& key) {
  if (type_ahead.empty()) return false;
  key = type_ahead.front();
  type_ahead.pop_front();
  return true;
}

bool AwaitKeyboard() {
  if (!HasDisplay()) return false;
  PumpKeyboard(-1);
  return !no_keyboard;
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
  type_ahead.clear();
  pause_pending = false;
}

bool TakePauseKey() {
  bool was = pause_pending;
  pause_pending = false;
  return was;
}
