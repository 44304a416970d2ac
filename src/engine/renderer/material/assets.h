#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/image/image.h"

/// All that materials need from the paks and from GL, so that they can also be built without either.
class MaterialAssets {
public:
    virtual ~MaterialAssets() = default;

    virtual std::vector<std::string> ListFiles(std::string_view folder) = 0;
    virtual std::optional<std::string> ReadFile(std::string_view name) = 0;

    /// Whether a file in some image format has this name, which has no extension.
    virtual bool HasImageFile(std::string_view name) = 0;
    /// Null if it cannot be loaded.
    virtual image_t* FindImage(std::string_view name, imageParams_t params) = 0;
    virtual image_t* FindCubeImage(std::string_view name, imageParams_t params) = 0;

    virtual int DeformIndex(std::span<const deformStage_t> steps) = 0;

    /// The handle of an in-game video of this file name, shared by every stage that names it; -1 when the level has
    /// too many.
    virtual int OpenVideo(std::string_view name) = 0;
};

/// The loaded paks, the image registry and the GLSL programs.
MaterialAssets& EngineMaterialAssets();
