#pragma once

/// Opens the window, identifies the driver, loads its extensions and starts input. False when no video mode can be
/// set; a driver that cannot carry the renderer is fatal.
bool GLimp_Init();

/// Stops input and the render thread, destroys the context and the window, and clears glConfig and glState.
void GLimp_Shutdown();
