#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct shader_t;

inline constexpr size_t MAX_SKINS = 1024;
inline constexpr size_t MAX_SKIN_SURFACES = 32;
inline constexpr size_t MAX_SKIN_MODELS = 5;

struct skinSurface_t {
    std::string name; ///< In lower case.
    shader_t* shader = nullptr;
};

struct skinModel_t {
    std::string key;
    std::string modelName;
    int32_t hash = 0; ///< Of the key.
};

/// Replaces the materials of a model's surfaces by name. `trMaterials.skins` holds them by handle.
struct skin_t {
    std::string name;
    std::vector<skinSurface_t> surfaces;
    std::vector<skinModel_t> models;
};

/// The handle of a skin file, loaded on first request; 0 if it cannot be loaded or names no surface.
int RE_RegisterSkin(std::string_view name);

/// Takes the next token of a skin file off `text`. Empty at the end.
std::string_view CommaParse(std::string_view& text);
