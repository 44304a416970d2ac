/*
 * Creates, builds, replaces and destroys the GLSL programs, and falls back from external sources
 * to the built-in ones. SetUp tries one kind of source at a time through
 * GLSL_InitGPUShadersOrError, which fills gl_shaderManager in a fixed order: headers, deform
 * shaders, programs, then the map's programs if a map is loaded. LoadPrograms creates and queues
 * programs, and GLSL_BuildAll empties that queue. A restart saves what must outlive the manager in
 * an Inheritance, shuts down and sets up again from it.
 */
#include "engine/renderer/glsl/setup.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/catalogue.h"
#include "engine/renderer/glsl/features.h"
#include "engine/renderer/glsl/shader_exception.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "engine/renderer/glsl/sources.h"

// Never destroyed: when the process ends there may be no context to delete its GL objects in.
GLShaderManager& gl_shaderManager = *new GLShaderManager;

namespace {

/// What a set-up in a running renderer must restore.
struct Inheritance {
    // Empty if no map is loaded. 0 is a value too: it stands for a map without the material
    // system, and its world programs are still recreated.
    std::optional<int> maxSurfaceCommands;
    // Kept in order, because adding them again in that order is what keeps deform indexes valid.
    std::vector<std::string> deformLines;
};

bool IsCalledFor(const ProgramSpec& spec) {
    if (spec.useMaterialSystem && !glConfig2.materialSystemInUse)
        return false;
    return !spec.wanted || spec.wanted();
}

// The build queue holds plain pointers, so the program must leave it before its owner is erased.
// If the variable is already null, nothing matches and nothing changes.
void Unload(const ProgramSpec& spec) {
    GLShader* program = std::exchange(*spec.variable, nullptr);
    std::erase(gl_shaderManager.buildQueue, program);
    std::erase_if(gl_shaderManager.programs, [&](const auto& owned) { return owned.get() == program; });
}

void LoadPrograms(bool ofTheWorld) {
    for (const ProgramSpec& spec : ProgramCatalogue()) {
        if (spec.needsWorld != ofTheWorld || !IsCalledFor(spec))
            continue;
        // At a second map load the previous map's program is still here and makes way for the new
        // one.
        Unload(spec);
        *spec.variable = gl_shaderManager.programs.emplace_back(std::make_unique<GLShader>(spec)).get();
        gl_shaderManager.buildQueue.push_back(*spec.variable);
    }
}

void GLSL_InitGPUShadersOrError(ShaderKind kind, const Inheritance& inheritance) {
    GLimp_AwaitRenderThread();
    GL_CheckErrors();
    // Set before anything reads a source, since GetShaderText chooses by it. The features come
    // next because IsCalledFor depends on glConfig2.
    shaderKind = kind;
    EnableAvailableFeatures();

    GLShaderManager& manager = gl_shaderManager;
    manager.binaryCache.Reset();
    manager.headers = GenerateHeaders();
    manager.deformShaders = DeformShaders(manager.headers);
    for (const std::string& line : inheritance.deformLines) {
        // Adding a line twice would shift the index of every line after it.
        if (!manager.deformShaders.Find(line))
            manager.deformShaders.Add(line, manager.headers);
    }

    LoadPrograms(false);
    if (inheritance.maxSurfaceCommands)
        GLSL_InitWorldShaders(*inheritance.maxSurfaceCommands);
    // The queue now also holds the world programs, if a map was inherited.
    if (r_lazyShaders.Get() == BUILD_SHADERS_AT_SET_UP)
        GLSL_BuildAll();
}

bool TryExternalShaders(const Inheritance& inheritance) {
    Log::Warn("Loading external shaders.");
    try {
        GLSL_InitGPUShadersOrError(ShaderKind::EXTERNAL, inheritance);
        // The map's loading is over, so this is the last chance to fall back.
        if (r_lazyShaders.Get() == BUILD_SHADERS_AT_MAP_LOAD && inheritance.maxSurfaceCommands)
            GLSL_BuildAll();
    } catch (const ShaderException& failure) {
        Log::Warn("External shaders failed: %s", failure.what());
        Log::Warn("Attempting to use built in shaders instead.");
        // Clears away whatever was created before the failure, so the built-in attempt starts from
        // an empty manager. The inheritance is a separate copy and survives this.
        GLSL_ShutdownGPUShaders();
        return false;
    }
    Log::Warn("External shaders in use.");
    return true;
}

void SetUp(const Inheritance& inheritance) {
    bool external = !shaderpath.Get().empty();
    if (external && TryExternalShaders(inheritance))
        return;
    try {
        GLSL_InitGPUShadersOrError(ShaderKind::BUILT_IN, inheritance);
    } catch (const ShaderException& failure) {
        Sys::Error("Built-in shaders failed: %s", failure.what());
    }
    if (external)
        Log::Warn("Now using built-in shaders because external shaders failed.");
}

} // namespace

void GLSL_InitGPUShaders() {
    SetUp({});
}

void GLSL_InitWorldShaders(int maxSurfaceCommands) {
    GLimp_AwaitRenderThread();
    GL_CheckErrors();
    gl_shaderManager.maxSurfaceCommands = maxSurfaceCommands;
    // Renewed before the programs are created, so they can't be built with the previous map's
    // header.
    gl_shaderManager.headers.world = GenWorldHeader(maxSurfaceCommands);
    LoadPrograms(true);
}

void GLSL_BuildAll() {
    GLimp_AwaitRenderThread();
    // A program is popped only after it has been built. If its build throws, it stays at the front
    // of the queue.
    for (auto& queue = gl_shaderManager.buildQueue; !queue.empty(); queue.pop_front())
        queue.front()->BuildAll();
    Log::Notice("glsl shaders took %d msec to build", gl_shaderManager.totalBuildTime);
}

void GLSL_ShutdownGPUShaders() {
    GLimp_AwaitRenderThread();
    // GL puts off deleting a program while it is current, so none may stay bound here.
    GL_BindNullProgram();
    for (const ProgramSpec& spec : ProgramCatalogue())
        *spec.variable = nullptr;
    // The last created goes first.
    for (auto& programs = gl_shaderManager.programs; !programs.empty();)
        programs.pop_back();
    gl_shaderManager = {};
}

void GLSL_RestartGPUShaders() {
    // Must be copied before the shutdown, which resets the manager.
    Inheritance inheritance = {gl_shaderManager.maxSurfaceCommands, gl_shaderManager.deformShaders.Lines()};
    bool cubeProbesBuilt = glConfig2.cubeProbesBuilt;
    GLSL_ShutdownGPUShaders();
    SetUp(inheritance);
    glConfig2.cubeProbesBuilt = cubeProbesBuilt;
}
