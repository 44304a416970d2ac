#pragma once

/// Brings the client to the disconnected state and sets cl_running, which lets CL_StartHunkUsers work.
void CL_Init();

/// Stops cgame, and with common.pedanticShutdown also audio and the renderer with its window. Never drops.
void CL_Shutdown();
