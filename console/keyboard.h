// keyboard.h: the type-ahead: keys decoded by the platform wait here, in the order typed,
// until line entry or the endings take them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

// Takes in whatever the platform has (waiting at most `timeout_ms`, -1 without end) and
// reports whether a key went down meanwhile. A break empties the type-ahead and leaves
// the break key in it; the pause key is remembered for line entry.
bool PumpKeyboard(int timeout_ms);
// Shows the screen and waits `timeout_ms`, or until a key goes down; keys typed before the
// call do not count, and every key, those before included, stays in the type-ahead.
void AwaitKeyDown(int timeout_ms);
// Keys waiting in the type-ahead.
size_t KeysWaiting();
// The key at position `index` of the type-ahead (0 the oldest), without taking it.
platform::Key PeekKey(size_t index);
// Takes the oldest key, waiting for one when none is there.
platform::Key ReadKey();
// Shows the screen and waits once for the keyboard; false when there is no keyboard at all,
// so that no key can ever come.
bool AwaitKeyboard();
// Takes the oldest key if one is there.
bool TakeKey(platform::Key& key);
// Drops every waiting key (the pause key included).
void DiscardTypeAhead();
// Whether the pause key has been pressed since last asked; clears it.
bool TakePauseKey();
// Puts keys into the type-ahead as if typed (tests, and the platform's own breaks).
void QueueKey(platform::Key key);
