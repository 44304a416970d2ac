#pragma once

/// Brings the client to the disconnected state and sets cl_running, which lets CL_StartHunkUsers work.
void CL_Setup();

/// Stops cgame and tells a server that we leave. With common.pedanticShutdown it takes down all that the client set
/// up instead: connection, cgame, audio, downloads, the renderer with its window, the client's commands, the bindings
/// and the RSA keys. Either way the render thread has ended, after the list that it held, when this returns. Never
/// drops.
void CL_Shutdown();
