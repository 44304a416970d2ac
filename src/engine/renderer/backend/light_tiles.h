#pragma once

/// Lists, for each tile of 16 by 16 pixels of the view, the tiled lights that can reach what the depth pre-pass left
/// there. It reads the depth of the main framebuffer and leaves that framebuffer bound.
void RB_RenderPostDepthLightTile();
