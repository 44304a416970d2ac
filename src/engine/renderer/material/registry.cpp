#include "engine/renderer/material/registry.h"

#include "engine/core/log.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/material/builder.h"
#include "engine/renderer/material/finish.h"
#include "engine/renderer/material/names.h"

MaterialRegistry trMaterials;

namespace {

std::span<shader_t* const> MaterialsNamed(std::string_view name) {
    auto found = trMaterials.shadersByName.find(name);
    return found == trMaterials.shadersByName.end() ? std::span<shader_t* const>() : found->second;
}

/// The latest material of this name and kind. One that could not be built answers for every kind.
shader_t* FindRegistered(std::string_view name, shaderType_t type) {
    shader_t* latest = nullptr;
    for (shader_t* shader : MaterialsNamed(name)) {
        if (shader->type == type || shader->defaultShader)
            latest = shader;
    }
    return latest;
}

/// The render thread reads the registry, and holds the GL context that loading needs.
void PrepareForChange() {
    if (GLimp_RenderThreadRunning())
        GLimp_AwaitRenderThread();
}

int HandleUnlessDefaulted(const shader_t* shader) {
    return shader->defaultShader ? 0 : shader->index;
}

/// Null if that gives only the default material.
shader_t* FindOrRegister(std::string_view name) {
    shader_t* shader = R_FindShaderByName(name);
    if (shader == trMaterials.defaultShader)
        shader = R_GetShaderByHandle(RE_RegisterShader(name, REGISTER_DEFAULT));
    return shader == trMaterials.defaultShader ? nullptr : shader;
}

} // namespace

shader_t* R_FindShader(std::string_view name, shaderType_t type, int flags) {
    const std::string_view prepared = PrepareName(name);
    if (prepared.empty())
        return trMaterials.defaultShader;
    if (shader_t* known = FindRegistered(prepared, type))
        return known;

    PrepareForChange();
    // On the heap, because a chain of alternates can nest this call thousands of times.
    auto builder = std::make_unique<MaterialBuilder>(prepared, type, flags);
    DefineMaterial(*builder, name);
    shader_t* shader = FinishShader(std::move(builder->shader));
    if (!shader)
        return trMaterials.defaultShader;

    // The material is registered by now, so alternates that lead back to it end there.
    for (const auto& [number, alternate] : builder->alternates)
        shader->altShaders[number] = HandleUnlessDefaulted(R_FindShader(alternate, type, flags));
    return shader;
}

shader_t* R_FindShaderByName(std::string_view name) {
    std::span<shader_t* const> kinds = MaterialsNamed(PrepareName(name));
    return kinds.empty() ? trMaterials.defaultShader : kinds.front();
}

shader_t* R_GetShaderByHandle(int handle) {
    if (handle >= 0 && handle < std::ssize(trMaterials.shaders))
        return trMaterials.shaders[handle].get();
    Log::Warn("R_GetShaderByHandle: out of range hShader '%d'", handle);
    return trMaterials.defaultShader;
}

int RE_RegisterShader(std::string_view name, int flags) {
    if (!CheckNameLength("RE_RegisterShader", name))
        return 0;
    shaderType_t type = flags & REGISTER_LIGHT ? shaderType_t::LIGHT : shaderType_t::SCREEN_2D;
    return HandleUnlessDefaulted(R_FindShader(name, type, flags));
}

int RE_RegisterShaderFromImage(std::string_view name, image_t* image) {
    if (const shader_t* known = FindRegistered(name, shaderType_t::SCREEN_2D))
        return known->index;

    PrepareForChange();
    MaterialBuilder builder(CutName(name), shaderType_t::SCREEN_2D, 0);
    builder.shader.cullType = cullType_t::TWO_SIDED;
    SetPictureStage(builder, image);
    const shader_t* shader = FinishShader(std::move(builder.shader));
    return shader ? shader->index : 0;
}

std::string_view RE_GetShaderNameFromHandle(int handle) {
    return R_GetShaderByHandle(handle)->name;
}

void R_RemapShader(std::string_view oldName, std::string_view newName, std::string_view) {
    const shader_t* source = FindOrRegister(oldName);
    if (!source)
        return Log::Warn("R_RemapShader: shader %s not found", oldName);
    shader_t* target = FindOrRegister(newName);
    if (!target)
        return Log::Warn("R_RemapShader: new shader %s not found", newName);
    if (source->autoSpriteMode != target->autoSpriteMode)
        return Log::Warn("R_RemapShader: shaders %s and %s have different autoSprite modes", oldName, newName);

    PrepareForChange();
    // Only the new material itself draws as it is: so a name remapped onto itself undoes the remap of the kind that
    // its name finds, and sends its other kinds there.
    for (shader_t* shader : MaterialsNamed(source->name))
        shader->remappedShader = shader == target ? nullptr : target;
}
