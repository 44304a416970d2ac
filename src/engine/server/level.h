#pragma once

#include <string_view>

// The running map: its config strings, the settling frames of its start, the game's reading of its entity text, and
// the commands that exist while it runs.

/// Stores a config string, marking it changed when it differs. Drops for an index out of range.
void SV_SetConfigstring(int index, std::string_view value);

/// The commands that exist while a map runs.
void SV_AddLevelCommands();
void SV_RemoveLevelCommands();

/// The frames with which a level settles in, of 100 ms each.
inline constexpr int SV_SETTLING_FRAMES = 6;
void SV_SettlingFrame();

/// Points the game's reading of the entity text back at its start.
void SV_RewindEntityText();
