#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/renderer/material/material.h"

inline constexpr size_t MAX_SHADER_STAGES = 15;

/// A material on its way into the registry.
struct MaterialBuilder {
    MaterialBuilder(std::string_view name, shaderType_t type, int flags);

    /// The stage at `position`, after adding inactive ones if there are too few.
    shaderStage_t& Stage(size_t position);

    shader_t shader;
    std::map<size_t, std::string> alternates; ///< The names for `altShaders`, by position.

    /// The image that an "implicit" keyword builds the material around; "-" for that of the material's name.
    std::string implicitMap;
    uint32_t implicitStateBits = STATE_DEFAULT;
    cullType_t implicitCullType;
};

/// Reads the braced body of a definition. False if no material can be made of it.
bool ParseShader(std::string_view body, MaterialBuilder& builder);

/// Fills a builder from the script of its name, or around the image of its name, or marks it as defaulted.
void DefineMaterial(MaterialBuilder& builder, std::string_view requestedName);

/// Makes the first stage that of a 2D picture: blended, and tinted by the vertex colours.
void SetPictureStage(MaterialBuilder& builder, image_t* image);
