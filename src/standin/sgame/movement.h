#pragma once

#include "standin/sgame/level.h"

/// Runs one user command: the player looks, walks, jumps and falls for the time since its last one.
void MovePlayer(const Level& level, Game::PlayerState& player, const usercmd_t& command);
