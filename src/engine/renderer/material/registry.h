#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/renderer/material/material.h"
#include "engine/renderer/material/script_index.h"
#include "engine/renderer/material/skin.h"

// The registry of materials. It is changed on the main thread only, and only while the render thread is idle.

class MaterialAssets;

inline constexpr size_t MAX_SHADERS = 4096;

struct MaterialRegistry {
    std::vector<std::unique_ptr<shader_t>> shaders; ///< By handle.
    std::vector<shader_t*> sortedShaders;           ///< By sort, then by handle.
    std::vector<skin_t> skins;                      ///< By handle; 0 is the default skin.

    shader_t* defaultShader = nullptr; ///< Handle 0.
    shader_t* defaultPointLightShader = nullptr;
    shader_t* defaultProjectedLightShader = nullptr;
    shader_t* defaultDynamicLightShader = nullptr;

    // What materials say about the world. The last one parsed wins.
    Vec3 sunLight{0};
    Vec3 sunDirection{0};
    bool hasSkybox = false;

    /// Set by the map loader when it is done.
    bool worldLoaded = false;
    /// For the GPU-driven system: the most stages of a material made before then, rounded up to a multiple of 4.
    int maxStages = 0;

    MaterialAssets* assets = nullptr;
    ScriptIndex scripts;
    /// The kinds of each name, in the order of their registration.
    std::unordered_map<std::string, std::vector<shader_t*>, Str::IHash, Str::IEqual> shadersByName;
};

/// Made afresh whenever the renderer starts.
extern MaterialRegistry trMaterials;

/// The material of a name and kind, built on first request from its script or around the image of that name. Never
/// null: one that cannot be built has `defaultShader` set. Drops on a stage with too many texture modifiers.
shader_t* R_FindShader(std::string_view name, shaderType_t type, int flags);

/// The first material registered under a name, of any kind; else the default material. Builds nothing.
shader_t* R_FindShaderByName(std::string_view name);

/// Never null: a handle out of range gives a warning and the default material.
shader_t* R_GetShaderByHandle(int handle);

/// The handle of a 2D material, or with REGISTER_LIGHT of a light's; 0 if it cannot be built.
int RE_RegisterShader(std::string_view name, int flags);

/// The handle of a 2D material that shows `image`, or of the one that already has this name.
int RE_RegisterShaderFromImage(std::string_view name, image_t* image);

std::string_view RE_GetShaderNameFromHandle(int handle);

/// Makes every kind of `oldName` draw as `newName`, except the material of `newName` itself. The offset is ignored.
void R_RemapShader(std::string_view oldName, std::string_view newName, std::string_view timeOffset);
