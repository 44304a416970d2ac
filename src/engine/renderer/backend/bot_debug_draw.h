#pragma once

#include "common/bytes.h"

/// Keeps the game's drawing of its bots, which replaces the last one, until the next comes. Main thread.
void RE_SendBotDebugDrawCommands(Bytes commands);

/// Draws the kept drawing over the view that was queued last, on the main thread, once the render thread has drawn
/// the view and handed the context back. A malformed drawing warns; one cut short drops, after what it held is drawn.
void R_DrawBotDebug();
