/*
 * Turns an image's source levels into a GL texture. R_UploadImage checks the size and data,
 * decides how often to halve the image, chooses the storage format and records the outcome in the
 * image; an Upload then sends everything to the bound texture. Pixels are resampled to the final
 * size and GL makes their smaller levels, whereas blocks cannot be resampled, so their largest
 * levels are skipped instead. Every refusal comes before the texture is bound, so a failed upload
 * leaves its contents alone.
 */
#include "engine/renderer/image/upload.h"

#include "engine/core/log.h"
#include "engine/renderer/formats/pixels.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/reduction.h"
#include "engine/renderer/image/sampling.h"
#include "engine/renderer/image/storage_format.h"

namespace {

/// The levels of one image on their way into its bound texture.
struct Upload {
    /// Empty when the image has no data.
    ByteSpan Source(int level, int layer) const {
        // The spans lie level by level, with all layers of a level together. In a cube map, face 3
        // of level 2 is entry 2 * 6 + 3 = 15.
        return levels.empty() ? ByteSpan() : levels[level * numLayers + layer];
    }

    GLenum Target(int layer) const {
        // The six face targets of a cube are consecutive numbers in GL. For other types, the layer
        // plays no part in the target.
        return image.type == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer : image.type;
    }

    bool IsVolume() const { return image.type == GL_TEXTURE_3D; }

    // Layers of a volume are sent one at a time with sub-image calls, which need storage that
    // already exists. Depth halves along with width and height.
    void AllocateVolume() const {
        for (int level = 0; level < numMips; level++) {
            glTexImage3D(GL_TEXTURE_3D, level, format.internalFormat, MipSide(image.gpuWidth, level),
                         MipSide(image.gpuHeight, level), MipSide(numLayers, level), 0, format.pixelFormat,
                         format.pixelType, nullptr);
        }
    }

    /// A layer at its stored size: the source itself where that will do, else in `scratch`.
    ByteSpan PreparePixels(ByteSpan source, Bytes& scratch) const {
        bool resized = image.gpuWidth != image.width || image.gpuHeight != image.height;
        bool normalMap = image.bits & IMGFLAG_NORMAL_MAP;
        // Without data the span stays empty, so its null pointer reaches GL as a request for
        // storage alone.
        if (source.empty() || (!resized && !normalMap))
            return source;

        // The buffer is reused from layer to layer, so a returned span holds only until the next
        // call.
        scratch.resize(LevelBytes(PixelFormat::RGBA8, image.gpuWidth, image.gpuHeight));
        if (resized)
            ResampleTexture(source, image.width, image.height, scratch, image.gpuWidth, image.gpuHeight, normalMap);
        else
            std::copy_n(source.begin(), scratch.size(), scratch.begin());
        // Resampling averages normals and so shortens them, and this works in place, which is why
        // even an unresized normal map is copied first.
        if (normalMap)
            RenormalizePixels(scratch);
        return scratch;
    }

    void SendPixels() const {
        Bytes scratch;
        for (int layer = 0; layer < numLayers; layer++) {
            const std::byte* pixels = PreparePixels(Source(0, layer), scratch).data();
            if (!IsVolume()) {
                glTexImage2D(Target(layer), 0, format.internalFormat, image.gpuWidth, image.gpuHeight, 0,
                             format.pixelFormat, format.pixelType, pixels);
            } else if (pixels) {
                glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, layer, image.gpuWidth, image.gpuHeight, 1, format.pixelFormat,
                                format.pixelType, pixels);
            }
        }
        // Only after the last layer, since a cube map needs all its faces before GL can build the
        // smaller levels from them.
        if (image.filter == FILTER_DEFAULT)
            GL_fboShim.GenerateMipmap(image.type);
    }

    void SendBlockLayer(int level, int layer) const {
        int width = MipSide(image.gpuWidth, level);
        int height = MipSide(image.gpuHeight, level);
        // Blocks cover 4 x 4 pixels, and a smaller level still takes a whole one: 2 x 2 pixels of
        // DXT1 need 8 bytes.
        auto size = static_cast<GLsizei>(LevelBytes(R_DataFormat(image.bits), width, height));
        // Level 0 of the texture is the first source level that was not skipped. With two levels
        // skipped, a 1024 x 1024 image starts at its 256 x 256 level.
        ByteSpan blocks = Source(skippedLevels + level, layer);
        // Declared out here because `blocks` may point into it until the data are handed to GL.
        Bytes converted;
        if (format.convert && !blocks.empty())
            blocks = converted = format.convert(blocks.first(size));

        if (!IsVolume()) {
            glCompressedTexImage2D(Target(layer), level, format.internalFormat, width, height, 0, size, blocks.data());
        } else if (!blocks.empty()) {
            glCompressedTexSubImage3D(GL_TEXTURE_3D, level, 0, 0, layer, width, height, 1, format.internalFormat, size,
                                      blocks.data());
        }
    }

    void SendBlocks() const {
        for (int level = 0; level < numMips; level++) {
            // A volume of 8 layers has 4 at level 1. The source still holds `numLayers` entries
            // for every level, and the surplus ones are not read.
            for (int layer = 0; layer < (IsVolume() ? MipSide(numLayers, level) : numLayers); layer++)
                SendBlockLayer(level, layer);
        }
        // Without this, a chain that stops short of 1 x 1 would sample black under a mipmap filter.
        glTexParameteri(image.type, GL_TEXTURE_MAX_LEVEL, numMips - 1);
    }

    // A reference, so the stored size and bits must be set in the image before anything is sent.
    const image_t& image;
    ImageLevels levels;
    StorageFormat format;
    int numLayers;
    /// Of the texture.
    int numMips;
    /// The leading levels of blocks that are left out.
    int skippedLevels;
};

bool HasPossibleSize(const image_t& image, int numLayers, bool hasData) {
    // A target that is a fraction of a tiny window may come out as 0, and is stored as 1.
    int least = hasData ? 1 : 0;
    // GL also demands that the faces of a cube map be square.
    return std::min(image.width, image.height) >= least && numLayers > 0 &&
           std::max(image.width, image.height) <= static_cast<int>(MAX_IMAGE_SIDE) &&
           (image.type != GL_TEXTURE_CUBE_MAP || image.width == image.height);
}

/// Whether every level that the upload may read is there in full.
bool HasAllData(const image_t& image, ImageLevels levels, int numLayers, int numMips) {
    PixelFormat data = R_DataFormat(image.bits);
    // Pixels need only their largest level, as GL generates the others. Blocks need them all.
    int count = numLayers * (data == PixelFormat::RGBA8 ? 1 : numMips);
    for (int i = 0; i < count; i++) {
        // The entry's index divided by the number of layers is its level: with 6 faces, entry 13
        // belongs to level 2.
        if (i >= std::ssize(levels) || levels[i].size() < LevelBytes(data, image.width, image.height, i / numLayers))
            return false;
    }
    return true;
}

/// The settings can only take away levels that the image has; the driver's limit holds regardless.
int CountHalvings(const image_t& image, int numMips, const imageParams_t& params) {
    int side = std::max(image.width, image.height);
    // Suppose an image 4096 wide has 3 levels and the settings ask for 4 halvings. This allows 2,
    // leaving 1024. A driver limit of 512 then adds a third, which is more than the levels
    // provide; R_UploadImage refuses that for blocks, while pixels are resampled.
    int halvings = std::min(R_ImageHalvings(side, image.bits, params), numMips - 1);
    int limit = image.type == GL_TEXTURE_CUBE_MAP ? glConfig2.maxCubeMapTextureSize : glConfig.maxTextureSize;
    // The lower bound of 1 ends the loop even if the reported limit is 0.
    while (side >> halvings > std::max(limit, 1))
        halvings++;
    return halvings;
}

bool Refuse(std::string_view name, const image_t& image, std::string_view reason) {
    Log::Warn("image '%s' of %d×%d cannot be loaded: %s", name, image.width, image.height, reason);
    return false;
}

} // namespace

bool R_UploadImage(std::string_view name, ImageLevels levels, int numLayers, int numMips, image_t& image,
                   const imageParams_t& params) {
    // A caller's count of 0 becomes 1, and one beyond the full chain is cut: 64 x 16 has 7 levels.
    numMips = std::clamp(numMips, 1, FullMipCount(image.width, image.height));
    if (!HasPossibleSize(image, numLayers, !levels.empty()))
        return Refuse(name, image, "no texture has that size");
    if (!levels.empty() && !HasAllData(image, levels, numLayers, numMips))
        return Refuse(name, image, "its data are incomplete");

    // Must come before the halvings are counted, because they depend on the image's bits. With the
    // setting at 0, such an image is exempted from picmip instead of being fitted.
    if ((image.bits & IMGFLAG_FIT_SCREEN) && r_imageFitScreen.Get() == 0)
        image.bits = (image.bits & ~IMGFLAG_FIT_SCREEN) | IMGFLAG_NO_PICMIP;
    int halvings = CountHalvings(image, numMips, params);

    ByteSpan firstLayer = levels.empty() ? ByteSpan() : levels.front();
    // Only the first layer is searched for translucent pixels, and its format then holds for all
    // layers.
    StorageFormat format = R_ChooseStorageFormat(name, image.bits, firstLayer);
    if (format.compressed && halvings >= numMips)
        return Refuse(name, image, "none of its compressed levels is small enough for the driver");
    // Blocks are no pixels, and pixels are no depth and stencil values.
    if ((!format.compressed && (image.bits & IMGFLAG_BLOCK_BITS)) || format.pixelFormat == GL_DEPTH_STENCIL)
        levels = {};

    image.gpuWidth = MipSide(image.width, halvings);
    image.gpuHeight = MipSide(image.height, halvings);
    image.glInternalFormat = format.internalFormat;
    if (format.HasAlpha())
        image.bits |= IMGFLAG_HAS_ALPHA;
    Log::Debug("Uploading image %s (%d×%d, %d layers, %0#x type, %0#x format)", name, image.gpuWidth, image.gpuHeight,
               numLayers, image.type, format.internalFormat);

    GL_BindStorage(image);
    // Pixels may be halved more often than they have levels, so the count is kept at 1 or more.
    Upload upload{image, levels, format, numLayers, std::max(numMips - halvings, 1), halvings};
    if (upload.IsVolume())
        upload.AllocateVolume();
    if (format.compressed)
        upload.SendBlocks();
    else
        upload.SendPixels();
    GL_CheckErrors();
    // Filter and wrap modes belong to the bound texture, so they are set before it is unbound.
    R_SetImageSampling(image);
    GL_Unbind(&image);
    return true;
}
