/*
 * Fills trWorld's lists of lightmaps and deluxe maps from one of three sources: the map's own
 * lump, ".hdr" files with separate deluxe images, or ordinary image files. A picture's place in
 * its source decides its kind and its place in the list, so the order of loading matters. The flag
 * worldDeluxeMapping must be set beforehand, since KindOf reads it for each picture. FindFiles may
 * clear it, along with worldLightMapping, when a folder has nothing to offer.
 */
#include "engine/renderer/world/lightmaps.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/filesystem/pak_path.h"
#include "engine/renderer/formats/hdr.h"
#include "engine/renderer/image/image_files.h"
#include "engine/renderer/image/lookup.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/world/overbright.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Inside a map's file.
constexpr size_t MAX_LIGHTMAPS = 256;

/// In the order of preference.
constexpr std::string_view IMAGE_EXTENSIONS[] = {".png", ".tga", ".webp", ".crn", ".jpg", ".jpeg"};
constexpr std::string_view RGBE_EXTENSIONS[] = {".hdr"};

enum class Kind { LIGHTMAP, DELUXE_MAP };

/// Where both kinds are stored together, they take turns.
Kind KindOf(size_t number) {
    // With deluxe mapping, pictures 0, 2 and 4 are lightmaps and 1, 3 and 5 deluxe maps; without
    // it, all are lightmaps.
    return trWorld.worldDeluxeMapping && number % 2 == 1 ? Kind::DELUXE_MAP : Kind::LIGHTMAP;
}

std::vector<image_t*>& ListOf(Kind kind) {
    return kind == Kind::LIGHTMAP ? trWorld.lightmaps : trWorld.deluxemaps;
}

imageParams_t ParamsOf(Kind kind, imageFilter_t filter) {
    const int bits = IMGFLAG_NO_PICMIP | (kind == Kind::LIGHTMAP ? IMGFLAG_LIGHTMAP : IMGFLAG_NORMAL_MAP);
    return {.bits = bits, .filter = filter, .wrapType = WRAP_CLAMP};
}

void LoadInternalImage(size_t number, ByteSpan rgb) {
    const Kind kind = KindOf(number);
    // The alpha of 255 set here survives, because only three bytes of each pixel are copied over.
    std::vector<std::array<uint8_t, RGBA_BYTES>> pixels(LIGHTMAP_SIZE * LIGHTMAP_SIZE, {0, 0, 0, 255});
    for (size_t i = 0; i < pixels.size(); i++) {
        std::memcpy(pixels[i].data(), &rgb[3 * i], 3);
        // A deluxe map holds directions rather than colours, so the overbright step must not touch
        // it.
        if (kind == Kind::LIGHTMAP)
            R_ApplyOverbright(std::span(pixels[i]).first<3>());
    }
    ListOf(kind).push_back(R_CreateImage(Str::Format("_internalLightMap%d", number), std::as_bytes(std::span(pixels)),
                                         LIGHTMAP_SIZE, LIGHTMAP_SIZE, ParamsOf(kind, FILTER_DEFAULT)));
}

void LoadInternal(ByteSpan lump) {
    // Bytes after the last whole picture are ignored. If there is no whole picture, count is 0 and
    // the loop below never divides by it.
    const size_t stored = lump.size() / LIGHTMAP_BYTES;
    if (stored >= MAX_LIGHTMAPS)
        Log::Warn("number of lightmaps > MAX_LIGHTMAPS");

    // A lone image also serves as the second.
    const size_t count = stored == 1 ? 2 : std::min(stored, MAX_LIGHTMAPS);
    // With a single stored picture, i % stored is 0 in both rounds. The second copy becomes a
    // deluxe map if deluxe mapping is on, else lightmap 1.
    for (size_t i = 0; i < count; i++)
        LoadInternalImage(i, lump.subspan(i % stored * LIGHTMAP_BYTES, LIGHTMAP_BYTES));
}

// Compares without regard to case and takes '\' and ':' for '/'. The order decides which number
// each file gets, and surfaces refer to lightmaps by number. Characters are ranked as signed, so
// bytes above 127 come before ASCII.
bool LightmapNameLess(const std::string& a, const std::string& b) {
    auto rank = [](char c) { return static_cast<signed char>(c == '\\' || c == ':' ? '/' : Str::ToUpper(c)); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

/// The sorted paths of the files with the first extension that any file has. If there are none, the map goes without.
std::vector<std::string> FindFiles(std::string_view folder, std::span<const std::string_view> extensions) {
    const std::vector<std::string> names = FS::PakPath::ListFiles(folder);
    for (std::string_view extension : extensions) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            // Extensions are never mixed: if the folder has both ".png" and ".tga" files, only the
            // ".png" files are returned.
            if (Str::IsISuffix(extension, name))
                paths.push_back(Str::Format("%s/%s", folder, name));
        }
        std::sort(paths.begin(), paths.end(), LightmapNameLess);
        if (!paths.empty())
            return paths;
    }

    Log::Warn("no lightmap files found");
    trWorld.worldLightMapping = trWorld.worldDeluxeMapping = false;
    return {};
}

void LoadImageFile(const std::string& path, Kind kind, imageFilter_t filter) {
    Log::Debug("...loading external lightmap '%s'", path);
    ListOf(kind).push_back(R_FindImageFile(path, ParamsOf(kind, filter)));
}

void LoadExternal(std::string_view folder) {
    const std::vector<std::string> paths = FindFiles(folder, IMAGE_EXTENSIONS);
    if (!paths.empty())
        Log::Debug("...loading %i lightmaps", paths.size());
    // The sorted position stands in for the picture's number, so a missing file shifts the kind of
    // those after it.
    for (size_t i = 0; i < paths.size(); i++)
        LoadImageFile(paths[i], KindOf(i), FILTER_LINEAR);
}

void LoadRgbeFile(const std::string& path) {
    Log::Debug("...loading external lightmap as RGB8 LDR '%s'", path);
    std::error_code error;
    const std::string file = FS::PakPath::ReadFile(path, error);
    if (error)
        Sys::Drop("RGBE image '%s' is not found", path);

    ImageReport report;
    const std::optional<Image> image = LoadRGBELightmap({.name = path, .bytes = AsBytes(file)}, report);
    R_PublishReport(report);
    trWorld.lightmaps.push_back(
        R_CreateImage(path, image->Data(), image->width, image->height, ParamsOf(Kind::LIGHTMAP, FILTER_DEFAULT)));
}

void LoadRgbe(std::string_view folder) {
    for (const std::string& path : FindFiles(folder, RGBE_EXTENSIONS))
        LoadRgbeFile(path);
    // This must follow the search for ".hdr" files, which switches deluxe mapping off if it finds
    // none.
    if (!trWorld.worldDeluxeMapping)
        return;

    const std::vector<std::string> paths = FindFiles(folder, IMAGE_EXTENSIONS);
    if (!paths.empty())
        Log::Debug("...loading %i deluxemaps", paths.size());
    // The lightmaps came from the ".hdr" files, so here every ordinary image is a deluxe map and
    // the files do not take turns.
    for (const std::string& path : paths)
        LoadImageFile(path, Kind::DELUXE_MAP, FILTER_DEFAULT);
}

} // namespace

void R_LoadLightmaps(const MapFile& map, std::string_view folder, bool rgbe) {
    // Any lump that is not empty rules the folder out, even one too short for a single picture.
    if (map.header.lumps[LUMP_LIGHTMAPS].filelen != 0)
        LoadInternal(map.lightmaps);
    else if (rgbe)
        LoadRgbe(folder);
    else
        LoadExternal(folder);
}
