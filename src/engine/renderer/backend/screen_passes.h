#pragma once

// The passes of a view that work on the whole picture rather than on its surfaces. Each draws the view's viewport
// with one program, and reads the view that backEnd holds. They run on the thread that executes the command list.

/// Blurs the picture along the refdef's blurVec, into the other main framebuffer, which then holds the picture.
void RB_RenderMotionBlur();

/// Darkens creases by the ambient occlusion of the depth buffer. With r_ssao below 0 only the occlusion is left,
/// over a grey of the map's inverse light factor.
void RB_RenderSSAO();

/// Fogs the view by the world's global fog, if the map has one and r_noFog is off.
void RB_RenderGlobalFog();

/// Adds the blurred bright parts of the picture to it.
void RB_RenderBloom();
