/*
 * Implements the materials' view of the outside world by passing each call on to the paks, the
 * image registry, the deform shaders or the videos. The class holds no state, so one shared object
 * serves all callers.
 */
#include "engine/renderer/material/assets.h"

#include "engine/filesystem/pak_path.h"
#include "engine/renderer/image/lookup.h"
#include "engine/renderer/image/video.h"

namespace {

class EngineAssets final : public MaterialAssets {
    std::vector<std::string> ListFiles(std::string_view folder) override { return FS::PakPath::ListFiles(folder); }

    std::optional<std::string> ReadFile(std::string_view name) override {
        // The kind of error is lost here: a missing and an unreadable file both give nullopt,
        // while an empty file gives an empty text.
        std::error_code error;
        std::string text = FS::PakPath::ReadFile(name, error);
        if (error)
            return std::nullopt;
        return text;
    }

    bool HasImageFile(std::string_view name) override { return R_FindImageLoader(name).has_value(); }

    image_t* FindImage(std::string_view name, imageParams_t params) override { return R_FindImageFile(name, params); }

    image_t* FindCubeImage(std::string_view name, imageParams_t params) override {
        return R_FindCubeImage(name, params);
    }

    int DeformIndex(std::span<const deformStage_t> steps) override { return GetDeformShaderIndex(steps); }

    int OpenVideo(std::string_view name) override { return R_RegisterVideo(name); }
};

} // namespace

MaterialAssets& EngineMaterialAssets() {
    // Created on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static EngineAssets assets;
    return assets;
}
