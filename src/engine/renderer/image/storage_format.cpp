/*
 * Turns an image's flag bits, the driver's abilities and, for plain colour, the pixels themselves
 * into the format that GL stores. The tests run in a fixed order and the first match decides:
 * depth, 16-bit colour, floating point, integer, compressed blocks, then plain RGBA or RGB. Where
 * the driver lacks a feature, the answer is often a substitute, which the uploader recognises by
 * its `compressed` and `convert` fields.
 */
#include "engine/renderer/image/storage_format.h"

#include "engine/core/log.h"
#include "engine/renderer/formats/pixels.h"
#include "engine/renderer/formats/rgtc.h"
#include "engine/renderer/gl/config.h"

namespace {

constexpr std::pair<int, StorageFormat> DEPTH_FORMATS[] = {
    {IMGFLAG_DEPTH16, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT}},
    {IMGFLAG_DEPTH24, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT}},
    {IMGFLAG_DEPTH32, {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT}},
    {IMGFLAG_DEPTH_STENCIL, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}},
};

// One flag with two formats: the red or red-green one, and the older alpha or luminance-alpha one
// for drivers without RG textures. The four-channel flags need no substitute, so they name the
// same format twice.
struct FloatFormat {
    int bit;
    GLenum withRG;
    GLenum withoutRG;
};

constexpr FloatFormat FLOAT_FORMATS[] = {
    {IMGFLAG_RGBA_HALF, GL_RGBA16F, GL_RGBA16F},
    {IMGFLAG_RGBA_FLOAT, GL_RGBA32F, GL_RGBA32F},
    {IMGFLAG_TWO_HALF, GL_RG16F, GL_LUMINANCE_ALPHA16F_ARB},
    {IMGFLAG_TWO_FLOAT, GL_RG32F, GL_LUMINANCE_ALPHA32F_ARB},
    {IMGFLAG_ONE_HALF, GL_R16F, GL_ALPHA16F_ARB},
    {IMGFLAG_ONE_FLOAT, GL_R32F, GL_ALPHA32F_ARB},
};

// Compared with the chosen format, not the pixels, so an image that fell back to GL_RGBA8 counts
// as having alpha too.
constexpr GLenum FORMATS_WITH_ALPHA[] = {
    GL_RGBA,
    GL_RGBA8,
    GL_RGBA16,
    GL_RGBA16F,
    GL_RGBA32F,
    GL_RGBA32UI,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
};

// The result is not marked as compressed. For an image of blocks, that is how R_UploadImage knows
// to drop the data and store an empty texture.
StorageFormat FallBack(std::string_view warning, std::string_view name) {
    Log::Warn(warning, name);
    return {GL_RGBA8};
}

StorageFormat Blocks(GLenum internalFormat, Bytes (*convert)(ByteSpan) = nullptr) {
    return {.internalFormat = internalFormat, .compressed = true, .convert = convert};
}

StorageFormat BlockStorage(std::string_view name, PixelFormat data) {
    if (glConfig.textureCompressionKind != textureCompression_t::S3TC)
        return FallBack("compressed image '%s' cannot be loaded", name);
    switch (data) {
    case PixelFormat::DXT1: return Blocks(GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    case PixelFormat::DXT3: return Blocks(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case PixelFormat::RGTC1:
        // An RGTC1 block and a DXT1 block both take 8 bytes, and an RGTC2 block and a DXT5 block
        // both take 16. Conversion therefore leaves the size of a level as it was, which the
        // uploader relies on.
        return glConfig2.rgtcAvailable ? Blocks(GL_COMPRESSED_RED_RGTC1)
                                       : Blocks(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, ConvertRgtc1ToDxt1);
    case PixelFormat::RGTC2:
        return glConfig2.rgtcAvailable ? Blocks(GL_COMPRESSED_RG_RGTC2)
                                       : Blocks(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, ConvertRgtc2ToDxt5);
    default: return Blocks(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    }
}

} // namespace

bool StorageFormat::HasAlpha() const {
    return std::count(std::begin(FORMATS_WITH_ALPHA), std::end(FORMATS_WITH_ALPHA), internalFormat) > 0;
}

StorageFormat R_ChooseStorageFormat(std::string_view name, int bits, ByteSpan pixels) {
    for (auto [bit, format] : DEPTH_FORMATS) {
        if (bits & bit)
            return format;
    }
    if (bits & IMGFLAG_RGBA16) {
        if (!glConfig2.rgba16BlendAvailable)
            return FallBack("RGBA16 image '%s' cannot be blended", name);
        return {GL_RGBA16};
    }
    for (const FloatFormat& format : FLOAT_FORMATS) {
        if (!(bits & format.bit))
            continue;
        if (!glConfig2.textureFloatAvailable)
            return FallBack("floating point image '%s' cannot be loaded", name);
        return {glConfig2.textureRGAvailable ? format.withRG : format.withoutRG};
    }
    if (bits & IMGFLAG_RGBA32UI) {
        if (!glConfig2.textureIntegerAvailable)
            Log::Warn("integer image '%s' cannot be loaded", name);
        return {GL_RGBA32UI, GL_RGBA_INTEGER};
    }
    if (bits & IMGFLAG_BLOCK_BITS)
        return BlockStorage(name, R_DataFormat(bits));
    // Alpha is dropped only when the pixels are known to be opaque. An image without data keeps
    // it, since its content comes later, and a lightmap goes without it unscanned unless
    // IMGFLAG_RGBA8 is set.
    if ((bits & IMGFLAG_RGBA8) || pixels.empty() || (!(bits & IMGFLAG_LIGHTMAP) && HasTranslucentPixel(pixels)))
        return {GL_RGBA8};
    return {GL_RGB8};
}
