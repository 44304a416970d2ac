#include "engine/renderer/model/loading.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "common/text.h"
#include "engine/core/log.h"
#include "engine/filesystem/pak_path.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/model_buffers.h"
#include "engine/renderer/model/registry.h"

namespace {

/// A file of the model, whose share of memory the model holds while it is loaded.
std::optional<std::string> ReadFile(model_t& model, std::string_view path) {
    std::error_code error;
    FS::PakPath::HeldFile file = FS::PakPath::ReadHeldFile(path, error);
    if (error)
        return std::nullopt;
    model.held.push_back(std::move(file.memory));
    return std::move(file.data);
}

/// Logs why a reader gave nothing, or drops.
template <typename T>
std::optional<T> Take(Result<T, ModelFailure> result) {
    if (result)
        return std::move(*result);
    if (result.Error().drop)
        Sys::Drop(result.Error().message);
    if (!result.Error().message.empty())
        Log::Warn(result.Error().message);
    return std::nullopt;
}

void RegisterAnimations(const model_t& model) {
    const std::vector<IQAnim_t>& anims = model.iqm->anims;
    if (anims.size() == 1)
        RE_RegisterAnimationIQM(model.name, anims[0]);
    for (const IQAnim_t& anim : anims)
        RE_RegisterAnimationIQM(Str::Format("%s:%s", model.name, anim.name).substr(0, 63), anim);
}

/// The format is chosen by the file's first word, whichever of the two names it has.
bool LoadSkeletal(model_t& model) {
    std::optional<std::string> file = ReadFile(model, model.name);
    if (!file)
        return false;
    if (Str::IsIPrefix("MD5Version", *file)) {
        if (auto md5 = Take(R_LoadMD5(*file, model.name))) {
            model.bounds = md5->bounds;
            model.md5 = std::make_unique<const md5Model_t>(std::move(*md5));
            model.dataSize += 80;
            model.type = MOD_MD5;
            return true;
        }
    } else if (Str::IsIPrefix("INTERQUAKEMODEL", *file)) {
        if (auto iqm = Take(R_LoadIQModel(AsBytes(*file), model.name))) {
            model.bounds = (*iqm)->bounds;
            model.iqm = std::move(*iqm);
            model.type = MOD_IQM;
            return true;
        }
    }
    return false;
}

/// "_1.md3" and so on after the base, whose last character becomes a 3 in any case.
std::string LodPath(std::string_view name, int lod) {
    std::string path(name);
    if (lod > 0)
        path = Str::Format("%s_%d.md3", name.substr(0, name.rfind('.')), lod);
    path.back() = '3';
    return path;
}

enum class LodResult { MISSING, LOADED, FAILED, REFUSED };

LodResult LoadLod(model_t& model, int lod) {
    std::optional<std::string> file = ReadFile(model, LodPath(model.name, lod));
    if (!file)
        return LodResult::MISSING;
    if (!file->starts_with("IDP3")) {
        Log::Warn("RE_RegisterModel: unknown fileid for %s", model.name);
        return LodResult::REFUSED;
    }
    model.dataSize += Md3DataSize(AsBytes(*file));
    auto mesh = Take(R_LoadMD3(AsBytes(*file), model.name));
    if (!mesh)
        return LodResult::FAILED;
    model.mdv[lod] = std::make_shared<const mdvModel_t>(std::move(*mesh));
    return LodResult::LOADED;
}

/// Every level below the least detailed one that loaded takes the nearest mesh that loaded, the more detailed one on
/// a tie, so that whatever level is chosen can be drawn.
void FillLods(model_t& model) {
    const auto loaded = model.mdv;
    int highest = MD3_MAX_LODS - 1;
    while (!loaded[highest])
        highest--;
    model.numLods = highest + 1;
    for (int lod = 0; lod < highest; lod++) {
        for (int distance = 1; !model.mdv[lod]; distance++) {
            if (lod - distance >= 0 && loaded[lod - distance])
                model.mdv[lod] = loaded[lod - distance];
            else if (lod + distance <= highest && loaded[lod + distance])
                model.mdv[lod] = loaded[lod + distance];
        }
    }
}

/// From the least detailed level to the most. A level that fails leaves the more detailed ones unread.
bool LoadMd3(model_t& model) {
    bool any = false;
    for (int lod = MD3_MAX_LODS - 1; lod >= 0; lod--) {
        LodResult result = LoadLod(model, lod);
        if (result == LodResult::REFUSED || (result == LodResult::FAILED && lod == 0))
            return false;
        if (result == LodResult::FAILED)
            break;
        any |= result == LodResult::LOADED;
    }
    if (!any)
        return false;
    FillLods(model);
    const mdvModel_t& base = *model.mdv[0];
    model.bounds = base.frames[0].bounds;
    model.type = MOD_MESH;
    return true;
}

template <typename T>
uint64_t BytesOf(const std::vector<T>& items) {
    return items.size() * sizeof(T);
}

uint64_t BytesOf(const std::vector<std::string>& texts) {
    uint64_t bytes = BytesOf<std::string>(texts);
    for (const std::string& text : texts)
        bytes += text.size();
    return bytes;
}

uint64_t BytesOf(const mdvModel_t& mesh) {
    uint64_t bytes = BytesOf(mesh.frames) + BytesOf(mesh.tags) + BytesOf(mesh.tagNames) + BytesOf(mesh.surfaces);
    for (const mdvSurface_t& surface : mesh.surfaces)
        bytes += BytesOf(surface.verts) + BytesOf(surface.normals) + BytesOf(surface.st) + BytesOf(surface.triangles);
    return bytes;
}

uint64_t BytesOf(const md5Model_t& md5) {
    uint64_t bytes = BytesOf(md5.bones) + BytesOf(md5.surfaces);
    for (const md5Surface_t& surface : md5.surfaces)
        bytes += BytesOf(surface.verts) + BytesOf(surface.triangles) + BytesOf(surface.weights);
    return bytes;
}

uint64_t BytesOf(const IQModel_t& iqm) {
    return BytesOf(iqm.surfaces) + BytesOf(iqm.anims) + BytesOf(iqm.positions) + BytesOf(iqm.normals) +
           BytesOf(iqm.tangents) + BytesOf(iqm.bitangents) + BytesOf(iqm.texcoords) + BytesOf(iqm.blendIndexes) +
           BytesOf(iqm.blendWeights) + BytesOf(iqm.colors) + BytesOf(iqm.triangles) + BytesOf(iqm.jointParents) +
           BytesOf(iqm.joints) + BytesOf(iqm.jointNames) + BytesOf(iqm.poses) + BytesOf(iqm.frameBounds);
}

/// What the engine keeps in memory of a loaded model, each mesh that levels of detail share once.
uint64_t BytesOf(const model_t& model) {
    uint64_t bytes = model.md5 ? BytesOf(*model.md5) : model.iqm ? BytesOf(*model.iqm) : 0;
    for (auto lod = model.mdv.begin(); lod != model.mdv.begin() + model.numLods; lod++) {
        if (std::find(model.mdv.begin(), lod, *lod) == lod)
            bytes += BytesOf(**lod);
    }
    return bytes;
}

/// Gives the model, in place of the shares of its files, the share of what it keeps, or false if that would pass
/// the share.
bool HoldWhatIsMade(model_t& model, FS::Owner reader) {
    const std::string path = model.type == MOD_MESH ? LodPath(model.name, 0) : model.name;
    model.held.clear();
    std::optional<FS::HeldMemory> made = FS::PakPath::HoldMadeOf(path, reader, BytesOf(model));
    if (made)
        model.held.push_back(std::move(*made));
    return made.has_value();
}

} // namespace

bool R_LoadModel(model_t& model) {
    const FS::Owner reader = FS::Reader();
    bool loaded = false;
    if (model.name.find(".iqm") != std::string::npos || model.name.find(".md5mesh") != std::string::npos)
        loaded = LoadSkeletal(model);
    if (!loaded) {
        model.held.clear();
        loaded = LoadMd3(model);
    }
    if (!loaded || !HoldWhatIsMade(model, reader)) {
        model = model_t{.name = std::move(model.name), .index = model.index, .dataSize = model.dataSize};
        return false;
    }
    if (model.type == MOD_IQM)
        RegisterAnimations(model);
    // Until its surfaces are made too, a drop leaves the entry failed.
    const modtype_t type = std::exchange(model.type, MOD_BAD);
    if (trModels.registered)
        R_MakeModelSurfaces(model, type);
    model.type = type;
    return true;
}
