#pragma once

/// Draws over the current view the developer overlays whose settings are on, in a fixed order, and leaves the view's
/// world orientation and viewport in force.
void RB_RenderDebugUtils();
