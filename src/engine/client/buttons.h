#pragma once

#include <string_view>

/// Releases every button, and forgets the commands that wait for a key's release.
void CL_ClearInput();

/// Replaces cgame's buttons by those of a list with commas.
void CL_RegisterButtonCommands(std::string_view list);

/// Releases cgame's buttons.
void CL_ClearCmdButtons();

/// Has the release of the key that started the running "+" command run the "-" command.
void CL_PrepareKeyUp();
