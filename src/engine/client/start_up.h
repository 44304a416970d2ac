#pragma once

/// Brings the client to the disconnected state and sets cl_running, which lets CL_StartHunkUsers work.
void CL_Init();

/// Stops cgame, and with common.pedanticShutdown also audio and the renderer with its window. Either way the render
/// thread has ended, after the list that it held, when this returns. Never drops.
void CL_Shutdown();
