#pragma once

// The frame, as the main thread sees it. Nothing here does anything while the renderer is stopped.

void RE_BeginFrame();

/// Queues the swap and has the frame drawn. Either pointer may be null. With a render thread, the back end's time
/// is that of the frame before.
void RE_EndFrame(int* frontEndMsec, int* backEndMsec);

/// Queues a wait for the GPU.
void RE_Finish();

/// Has the lower left `width` x `height` pixels of this frame passed to ri.CL_WriteAVIVideoFrame, on the thread that
/// draws it: as a JPEG, or as BGR rows from the bottom up, each padded to 4 bytes.
void RE_TakeVideoFrame(int width, int height, bool motionJpeg);

/// Tells the GPU-driven path that a list of render commands begins, whose first view does its once-a-frame work. Set
/// by that path.
inline void (*RB_StartWorldMaterialFrame)() = nullptr;

/// Zeroes the back end's state, and makes the frame data, the render targets and the buffers. The images must exist.
void R_InitBackEnd();

/// The render thread must be idle. It copes with a start that got only part of the way.
void R_ShutdownBackEnd();
