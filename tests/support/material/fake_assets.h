#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/renderer/material/assets.h"

namespace Testing {

/// Lets materials be built without paks or GL. Every image exists unless its name has "missing" in it, and has alpha
/// if its name has "alpha" in it.
class FakeAssets : public MaterialAssets {
public:
    /// Also stands in for the built-in images, and switches every mapping feature on.
    FakeAssets();

    /// Starts the registry afresh on `files`.
    void Start();

    std::vector<std::string> ListFiles(std::string_view folder) override;
    std::optional<std::string> ReadFile(std::string_view name) override;
    bool HasImageFile(std::string_view name) override { return extraMaps.contains(std::string(name)); }
    image_t* FindImage(std::string_view name, imageParams_t params) override;
    /// Its name gets "cube:" in front.
    image_t* FindCubeImage(std::string_view name, imageParams_t params) override;
    /// The number of steps.
    int DeformIndex(std::span<const deformStage_t> steps) override { return static_cast<int>(steps.size()); }
    /// Opens nothing: the handle indexes `videos`, which holds at most 32 names that differ ignoring case.
    int OpenVideo(std::string_view name) override;

    std::map<std::string, std::string> files;
    std::set<std::string> extraMaps;
    /// What each image was last asked for with.
    std::map<std::string, imageParams_t> requests;
    std::vector<std::string> videos;

private:
    std::map<std::string, image_t> images_;
};

} // namespace Testing
