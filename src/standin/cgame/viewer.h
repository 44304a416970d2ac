#pragma once

#include <optional>

#include "standin/cgame/scene.h"

// The "view." commands, with which any asset can be looked at or heard from the console. What they add is drawn every
// frame, in the order given, until "view.clear".
namespace CGame::Viewer {

void AddCommands();

/// False after "view.clear": the game's own entities, sounds and HUD are to be left out.
bool ShowsGame();

/// That of "view.camera".
std::optional<Camera> FixedCamera();

void AddToScene();

/// Outside a map, shows what was added in a scene without a world.
void DrawOwnScene();

void DrawPictures();

} // namespace CGame::Viewer
