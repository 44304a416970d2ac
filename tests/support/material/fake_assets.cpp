/*
 * Supplies the material code with files, images and videos from maps in memory. A test fills the
 * public members and calls Start, which builds the registry through this object; the lookups then
 * answer from those maps and record what was asked for. The constructor also sets the engine's
 * global image pointers and feature switches.
 */
#include "support/material/fake_assets.h"

#include <algorithm>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/function_tables.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/setup.h"

namespace Testing {

FakeAssets::FakeAssets() {
    // These pointers lead into images_, a map whose entries stay in place as more are added. The
    // calls also leave entries in requests.
    trImages.defaultImage = FindImage("_default", {});
    trImages.whiteImage = FindImage("_white", {});
    trImages.blackImage = FindImage("_black", {});
    trImages.flatImage = FindImage("_flat", {});
    trImages.noFalloffImage = FindImage("_noFalloff", {});
    trImages.blackCubeImage = FindImage("_blackCube", {});
    for (size_t i = 0; i < trImages.cinematicImage.size(); i++)
        trImages.cinematicImage[i] = FindImage("_cinematic" + std::to_string(i), {});
    glConfig2.normalMapping = glConfig2.deluxeMapping = glConfig2.specularMapping = glConfig2.physicalMapping = true;
    glConfig2.reliefMapping = glConfig2.reflectionMapping = glConfig2.realtimeLighting = true;
    R_InitFunctionTables();
}

void FakeAssets::Start() {
    // Video handles count from 0 again; images and requests are kept.
    videos.clear();
    R_InitShaders(*this);
}

std::vector<std::string> FakeAssets::ListFiles(std::string_view folder) {
    std::vector<std::string> names;
    for (const auto& file : files) {
        // The folder comes without its slash: "scripts" turns "scripts/a.shader" into "a.shader".
        // Names come out sorted, as the map is.
        if (file.first.starts_with(folder))
            names.push_back(file.first.substr(folder.size() + 1));
    }
    return names;
}

std::optional<std::string> FakeAssets::ReadFile(std::string_view name) {
    auto file = files.find(std::string(name));
    return file == files.end() ? std::nullopt : std::optional(file->second);
}

image_t* FakeAssets::FindImage(std::string_view name, imageParams_t params) {
    // Refused names return before they are recorded, so requests never lists them.
    if (name.find("missing") != name.npos)
        return nullptr;
    requests[std::string(name)] = params;
    // Asking again for a name gives the same image, with its bits overwritten by the latest
    // request.
    image_t& image = images_[std::string(name)];
    image.name = name;
    image.bits = params.bits | (name.find("alpha") != name.npos ? IMGFLAG_HAS_ALPHA : 0);
    return &image;
}

image_t* FakeAssets::FindCubeImage(std::string_view name, imageParams_t params) {
    // The prefix keeps a cube map apart from a flat image of the same name; "missing" and "alpha"
    // work as before.
    return FindImage("cube:" + std::string(name), params);
}

int FakeAssets::OpenVideo(std::string_view name) {
    // Known names are sought before the limit is checked, so they keep their handle even when the
    // list is full.
    auto known = std::ranges::find_if(videos, [&](const auto& video) { return Str::IsIEqual(video, name); });
    if (known != videos.end())
        return static_cast<int>(known - videos.begin());
    if (videos.size() == MAX_IN_GAME_VIDEOS) {
        Log::Warn("exceeded limit of %d videos in level", MAX_IN_GAME_VIDEOS);
        return -1;
    }
    videos.emplace_back(name);
    return static_cast<int>(videos.size() - 1);
}

} // namespace Testing
