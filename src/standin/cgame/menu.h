#pragma once

#include "abi/client_state.h"
#include "abi/key.h"
#include "common/math.h"

// A column of choices. It shows outside a map, and inside one after Escape.
namespace CGame::Menu {

/// Opens or closes it as the connection demands. Call it every frame.
void Update(const cgClientState_t& client);
void Draw(const cgClientState_t& client);

/// Whether the menu used the key.
bool KeyDown(Keyboard::Key key);
void MouseMoved(Vec2 position);

/// Closes it for good.
void Disable();

/// Tells the engine who is to have the keys and the mouse.
void ClaimInput();
/// Asks for the mouse again, as the focus demands.
void FocusChanged(bool focus);

} // namespace CGame::Menu
