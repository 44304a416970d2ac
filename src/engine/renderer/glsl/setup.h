#pragma once

// The life cycle of the GLSL programs. All of it runs on the main thread, and first waits for the render thread.

/// The values of r_lazyShaders.
enum ShaderBuildTime { BUILD_SHADERS_AT_SET_UP, BUILD_SHADERS_AT_MAP_LOAD, BUILD_SHADERS_ON_USE };

/// Settles the renderer's features and creates the programs that they call for, from the sources in `shaderpath` if
/// those work and else from the built-in ones. It is a fatal error if these fail too.
void GLSL_InitGPUShaders();

/// Creates the programs that depend on the map just loaded. `maxSurfaceCommands` is the most draw commands that the
/// material system has for one surface, or 0 without it. Throws ShaderException.
void GLSL_InitWorldShaders(int maxSurfaceCommands);

/// Builds every permutation of the programs not yet built. Throws ShaderException.
void GLSL_BuildAll();

/// Destroys all programs and deform shaders, and forgets the map.
void GLSL_ShutdownGPUShaders();

/// Replaces all programs in a running renderer. Deform indexes and built reflection probes stay valid.
void GLSL_RestartGPUShaders();
