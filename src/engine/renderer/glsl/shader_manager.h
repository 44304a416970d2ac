#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/renderer/glsl/binary_cache.h"
#include "engine/renderer/glsl/deform_shaders.h"
#include "engine/renderer/glsl/headers.h"
#include "engine/renderer/glsl/shader.h"

/// What the programs share, from a GLSL set-up to the next shutdown. Other rooms use setup.h and programs.h.
struct GLShaderManager {
    GLHeaders headers;
    DeformShaders deformShaders;
    BinaryCache binaryCache;
    std::vector<std::unique_ptr<GLShader>> programs; ///< In the order of creation.
    std::deque<GLShader*> buildQueue;
    int totalBuildTime = 0;                ///< Milliseconds.
    std::optional<int> maxSurfaceCommands; ///< Set while a map is loaded.
};

extern GLShaderManager& gl_shaderManager;
