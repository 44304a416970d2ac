/*
 * Finds a cube map by name: an image already registered, else a single file with six layers, else
 * six face files under the first naming convention that has them all. Face files are flipped,
 * resized to a common square and turned before they are uploaded together. The shares of held
 * memory that the pixels take are gathered along the way and end up in the finished image.
 */
#include <array>

#include "engine/core/log.h"
#include "engine/renderer/formats/pixels.h"
#include "engine/renderer/image/image_files.h"
#include "engine/renderer/image/lookup.h"
#include "engine/renderer/image/registry.h"

namespace {

/// The formats in which one file holds all six faces, by the extension of their rows of imageLoaders.
constexpr std::string_view cubeMapLoaders[] = {"crn", "ktx"};

/// What is done to a face file so that it lies as GL expects: first the flip, then the turn.
struct Placement {
    void (*flip)(Image&) = nullptr;
    /// In degrees, anticlockwise: 0, 90 or -90.
    int rotation = 0;
};

using Placements = std::array<Placement, CUBE_FACES>;

/// For faces that are drawn upright as seen from inside, with Z up.
constexpr Placements SEEN_FROM_INSIDE = {{
    {FlipHorizontally, 90},
    {FlipHorizontally, -90},
    {FlipVertically, 0},
    {FlipHorizontally, 0},
    {FlipHorizontally, 90},
    {FlipVertically, -90},
}};

/// A way to name the six files of a cube map, in GL's order of faces.
struct Convention {
    // For the cube "env/sky", face 0 is "env/sky_px" in the first convention and "env/skypx" in
    // the third. `face` must be within 0 to 5.
    std::string FacePath(std::string_view cubeName, int face) const {
        return Str::Format("%s%s%s", cubeName, separator, suffixes[face]);
    }

    std::string_view name;
    std::string_view separator;
    std::array<std::string_view, CUBE_FACES> suffixes;
    Placements placements = {};
};

// Tried from top to bottom, and the first with six usable faces wins, so the order matters when
// files of several conventions exist.
constexpr Convention multifileCubeMapFormats[] = {
    {"OpenGL", "_", {"px", "nx", "py", "ny", "pz", "nz"}},
    {"Golva", "_", {"rt", "lf", "bk", "ft", "up", "dn"}, SEEN_FROM_INSIDE},
    {"Ostrelle", "", {"px", "nx", "py", "ny", "pz", "nz"}},
    {"Morka 3", "_", {"forward", "back", "left", "right", "up", "down"}, SEEN_FROM_INSIDE},
};

// Adds to `held` only on success, so that ReadFaces starts with an empty list after a failure. A
// file without exactly six layers is passed over and the next extension is tried.
std::optional<Image> ReadSingleFile(std::string_view name, int bits, std::vector<FS::HeldMemory>& held) {
    std::string_view baseName = R_StripImageExtension(name.substr(0, MAX_IMAGE_NAME - 1));
    if (!R_FindImageLoader(baseName, bits))
        return std::nullopt;
    for (std::string_view extension : cubeMapLoaders) {
        Log::Debug("found %s cube map '%s'", extension, baseName);
        std::string path = Str::Format("%s.%s", baseName, extension);
        FS::HeldMemory pixels;
        // The loader is dereferenced unchecked: each extension in cubeMapLoaders needs its row
        // among the image loaders.
        std::optional<Image> file = R_ReadImageFile(*R_LoaderForExtension(extension), path, bits, &pixels);
        if (file && file->numLayers == CUBE_FACES) {
            held.push_back(std::move(pixels));
            return file;
        }
    }
    return std::nullopt;
}

std::optional<Image> ReadFace(std::string_view path, int bits, FS::HeldMemory& held) {
    std::optional<Image> face = R_LoadImage(path, bits, &held);
    if (!face)
        return std::nullopt;
    // Every face is going to be a square of the longest side.
    uint64_t side = std::max(face->width, face->height);
    if (face->format != PixelFormat::RGBA8)
        Log::Warn("cube map face '%s' has DXTn compression, cube map unusable", path);
    else if (face->numLayers > 0)
        Log::Warn("cubemap face '%s' is a multilayer image with %d layer(s), cube map unusable", path, face->numLayers);
    else if (side * side > MAX_IMAGE_PIXELS)
        Log::Warn("cubemap face '%s' is too large with %d×%d dimension, cube map unusable", path, face->width,
                  face->height);
    else
        return face;
    return std::nullopt;
}

/// All six faces, or none; `held` gets the shares that their pixels take.
std::vector<Image> ReadFaces(std::string_view name, const Convention& convention, int bits,
                             std::vector<FS::HeldMemory>& held) {
    std::vector<Image> faces;
    for (int i = 0; i < CUBE_FACES; i++) {
        std::string path = convention.FacePath(name, i);
        Log::Debug("looking for %s cube map face '%s'", convention.name, path);
        std::optional<Image> face = ReadFace(path, bits, held.emplace_back());
        if (!face) {
            // Drops the shares of the faces read so far, so that the next convention begins with
            // none.
            held.clear();
            return {};
        }
        faces.push_back(std::move(*face));
    }
    return faces;
}

void Resize(Image& face, std::string_view path, int side) {
    if (face.width != face.height) {
        Log::Warn("cubemap face '%s' is not a square with %d×%d dimension, resizing to %d×%d", path, face.width,
                  face.height, side, side);
    }
    Log::Warn("cubemap face '%s' is too small with %d×%d dimension, resizing to %d×%d", path, face.width, face.height,
              side, side);
    // The face is stretched to the square without keeping its proportions: 64 x 128 becomes 128 x
    // 128.
    Image resized(PixelFormat::RGBA8, side, side);
    ResampleTexture(face.Data(), face.width, face.height, resized.Data(), side, side, false);
    face = std::move(resized);
}

// The order matters: the flip comes before the turn, as the placements are written for, and the
// resize makes the face a square, so that the turn cannot change its dimensions.
void Place(Image& face, std::string_view path, const Placement& placement, int side) {
    if (placement.flip)
        placement.flip(face);
    if (face.width < side || face.height < side)
        Resize(face, path, side);
    if (placement.rotation != 0) {
        // A transposition and a flip make a quarter turn. Rows "ab, cd" transpose to "ac, bd";
        // flipping those vertically gives "bd, ac", which is anticlockwise, and horizontally "ca,
        // db", which is clockwise.
        Transpose(face);
        (placement.rotation > 0 ? FlipVertically : FlipHorizontally)(face);
    }
}

image_t* Assemble(std::string_view name, const Convention& convention, std::span<Image> faces,
                  const imageParams_t& params) {
    int side = 0;
    // The longest side of all six faces counts, since the faces of a cube map must share one size.
    for (const Image& face : faces)
        side = std::max({side, face.width, face.height});

    std::array<ByteSpan, CUBE_FACES> pixels;
    for (int i = 0; i < CUBE_FACES; i++) {
        Place(faces[i], convention.FacePath(name, i), convention.placements[i], side);
        // Taken only after Place, which may replace the pixels of the face. The spans view
        // `faces`, which has to live until the upload is done.
        pixels[i] = faces[i].Data();
    }
    Log::Debug("found %s multifile cube map '%s'", convention.name, name);
    return R_CreateCubeImage(name, pixels, side, side, params.For(PixelFormat::RGBA8));
}

} // namespace

// Null when no usable files are found. An image already registered under the name is returned as
// it is, whatever `params` asks for.
image_t* R_FindCubeImage(std::string_view name, const imageParams_t& params) {
    if (image_t* image = R_RegisteredImage(name))
        return image;
    std::vector<FS::HeldMemory> held;
    image_t* image = nullptr;
    if (std::optional<Image> file = ReadSingleFile(name, params.bits, held)) {
        image = R_CreateCubeImage(name, file->Levels(), file->width, file->height, params.For(file->format));
    } else {
        for (const Convention& convention : multifileCubeMapFormats) {
            if (std::vector<Image> faces = ReadFaces(name, convention, params.bits, held); !faces.empty()) {
                image = Assemble(name, convention, faces, params);
                break;
            }
        }
    }
    if (image)
        image->held = std::move(held);
    return image;
}
