#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "abi/key.h"

/// One button of the user commands. A slot of `down` is free while its key is invalid.
struct buttonState_t {
    std::array<Keyboard::Key, 2> down{};
    /// The event time of the press in milliseconds, 0 when none was given.
    int downtime = 0;
    /// Milliseconds held since the last user command was built.
    int msec = 0;
    bool active = false;
    bool wasPressed = false;
};

inline constexpr int BUILTIN_BUTTONS = 13;
inline constexpr int CGAME_BUTTONS = 16;

/// The built-in buttons, then cgame's: button bit i of a user command is kb[BUILTIN_BUTTONS + i].
extern std::array<buttonState_t, BUILTIN_BUTTONS + CGAME_BUTTONS> kb;

/// What each held key runs when it is released, besides releasing its buttons.
extern std::map<Keyboard::Key, std::vector<std::string>> keyup;

/// Milliseconds between the last two user commands, at least 1: what a release without a time counts as half of.
extern int frame_msec;

/// Registers "centerview", "+" and "-" for each built-in button, and "keyup".
void IN_AddButtonCommands();

/// Removes the commands of IN_AddButtonCommands.
void IN_RemoveButtonCommands();

/// Releases every button, and forgets what waits for a key's release.
void CL_ClearInput();

/// Replaces cgame's buttons by those of a list with commas: name i gets "+name" and "-name" for button bit i. An
/// empty name leaves its bit unused.
void CL_RegisterButtonCommands(std::string_view list);

/// Releases cgame's buttons, leaving the keys that hold them held.
void CL_ClearCmdButtons();

/// Has the release of the key that started the running "+" command run the "-" command.
void CL_PrepareKeyUp();
