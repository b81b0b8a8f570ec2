// key_source.h: where line entry's keys come from, in one place: the type-ahead (with the
// pause key's hold, and the cursor shown while a key is awaited), or redirected standard
// input byte by byte, with the keyboard watched for a break meanwhile.
#pragma once

#include <optional>

#include "platform/keys.h"

// Waits for the next key of the line: from standard input when that is not the console,
// else from the type-ahead, the cursor shown meanwhile (a half block in InsertMode). Nothing
// at the end of redirected input; the break key where no key can ever come.
std::optional<platform::Key> NextEntryKey(bool insert_mode);
// The key that is already waiting next (read ahead from standard input, or in the
// type-ahead), without waiting for one and without taking it; nothing when none waits.
std::optional<platform::Key> WaitingEntryKey();
// Takes the key that WaitingEntryKey gave.
void TakeWaitingEntryKey();
// Whether redirected standard input has held line feeds and not one carriage return, as a
// file with Unix line ends does: none of its lines ever ends an entry.
bool InputHadOnlyLineFeeds();
