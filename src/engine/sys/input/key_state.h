#pragma once

#include "abi/key.h"

// Which keys are held, and which key and time the commands of a binding were started by. Main thread only.

/// The number of keys held now.
extern int anykeydown;

namespace Keyboard {

/// What "setkeydata" recorded for the commands of the binding that runs now: its key (invalid when none) and the
/// event's time in milliseconds. `check` is the number that a "setkeydata" must quote, so that commands typed by hand
/// never pass for a key's.
struct KeyData {
    Key key;
    int time = 0;
    int check = 0;
};

extern KeyData plusCommand;

/// Whether a key number is held now.
bool IsHeld(keyNum_t number);

/// Marks a valid key held. Returns false when it was held already.
bool MarkKeyDown(Key key);

/// The release of a key, without what the console or cgame make of it: marks it up and queues its "keyup" line.
void MarkKeyUp(Key key, unsigned time);

/// Queues the binding of the player's team for a press of `key`, else its default binding, between the
/// "setkeydata" lines that give the key and time to its commands.
void BufferBinding(Key key, int time);

} // namespace Keyboard

/// Releases every held key, queueing a "keyup" line for each, and draws a new check number.
void Key_ClearStates();

/// "setkeydata [<check> <key> <time>]": sets the key data when the check number is right, else clears them.
void Key_SetKeyData_f();
