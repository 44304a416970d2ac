#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/renderer/material/material.h"
#include "engine/renderer/material/script_reader.h"

/// The rest of the line as one map name. Warns if there is none.
std::optional<std::string> ParseMap(ScriptReader& in);

/// The size limits, quality and filter that a material and one of its stages ask of an image.
imageParams_t StageImageParams(const shader_t& shader, const shaderStage_t& stage);

/// Makes `name` the first image of a bundle, unless the feature that `type` serves is off. False, with a warning, if
/// there is no such image.
bool LoadMap(const shader_t& shader, shaderStage_t& stage, std::string_view name, stageType_t type,
             BundleIndex bundle = BUNDLE_COLOR);

/// LoadMap for a normal map, which r_highQualityNormalMapping keeps from being reduced.
void LoadNormalMap(const shader_t& shader, shaderStage_t& stage, std::string_view name, BundleIndex bundle);

/// With r_otMaterial on, loads the maps whose names are that of the colour map with a known suffix.
void LoadExtraMaps(const shader_t& shader, shaderStage_t& stage, std::string_view colorMapName);

using NormalFormat = std::array<int8_t, 3>;
inline constexpr NormalFormat NORMAL_FORMAT_FLIPPED_Y = {1, -1, 1};
inline constexpr NormalFormat NORMAL_FORMAT_PLAIN = {1, 1, 1};

/// Gives the stage a normal format unless it has one.
void SetNormalFormatIfUnset(shaderStage_t& stage, NormalFormat format);
