/*
 * Maps a texture's internal format to the type, format and pixel size with which its contents can
 * be read back. The rows of one table pair a type with a channel layout and list the internal
 * formats that share the pair. R_FindReadbackFormat takes the first row that lists the format and
 * derives the pixel size from the pair; a format that no row lists gives nothing. Block-compressed
 * formats are in the same table, marked by a type name of zero.
 */
#include "engine/renderer/image/readback_format.h"

#include <algorithm>
#include <array>

namespace {

struct Type {
    GLenum name;
    // Of one channel, or of the unit that a packed type is stored in; it is passed on as the
    // typeSize of the result.
    uint32_t size;
    /// Of a whole pixel, for a type that packs all channels.
    size_t packedBytes = 0;
};

constexpr Type U8 = {GL_UNSIGNED_BYTE, 1}, U16 = {GL_UNSIGNED_SHORT, 2}, U32 = {GL_UNSIGNED_INT, 4};
constexpr Type I8 = {GL_BYTE, 1}, I16 = {GL_SHORT, 2}, I32 = {GL_INT, 4};
constexpr Type F32 = {GL_FLOAT, 4};
// Serves both GL_RGB10_A2 and GL_RGB10_A2UI, which differ only in the layout beside it.
constexpr Type U10_10_10_2 = {GL_UNSIGNED_INT_10_10_10_2, 4, 4};
// The zero name is what ReadbackFormat::Compressed tests for, so no real type may use it.
constexpr Type BLOCKS = {0, 1};

struct Layout {
    GLenum base;
    size_t channels;
    // Differs from `base` only for integer textures: GL_RG8UI has the base GL_RG but is read as
    // GL_RG_INTEGER. `base` has to be declared first, since this default copies it.
    GLenum format = base;
};

constexpr Layout R = {GL_RED, 1}, RG = {GL_RG, 2}, RGB = {GL_RGB, 3}, RGBA = {GL_RGBA, 4};
constexpr Layout R_INTEGER = {GL_RED, 1, GL_RED_INTEGER}, RG_INTEGER = {GL_RG, 2, GL_RG_INTEGER};
constexpr Layout RGB_INTEGER = {GL_RGB, 3, GL_RGB_INTEGER}, RGBA_INTEGER = {GL_RGBA, 4, GL_RGBA_INTEGER};
constexpr Layout ALPHA = {GL_ALPHA, 1}, INTENSITY = {GL_INTENSITY, 1};
constexpr Layout LUMINANCE = {GL_LUMINANCE, 1}, LUMINANCE_ALPHA = {GL_LUMINANCE_ALPHA, 2};
// The two channels of DEPTH_STENCIL do not enter the pixel size, because its rows use packed
// types.
constexpr Layout DEPTH = {GL_DEPTH_COMPONENT, 1}, DEPTH_STENCIL = {GL_DEPTH_STENCIL, 2};

struct Row {
    Type type;
    Layout layout;
    // Unused places are zero. A row for more than six formats needs a larger array here.
    std::array<GLenum, 6> internalFormats;
};

// Three channels of eight bits are read as four.
constexpr Row ROWS[] = {
    {U8, R, {GL_R8, GL_R8_SNORM}},
    {U8, RG, {GL_RG8, GL_RG8_SNORM}},
    {U8, RGBA, {GL_RGB8, GL_RGBA8, GL_SRGB8, GL_SRGB8_ALPHA8, GL_RGB8_SNORM, GL_RGBA8_SNORM}},
    {U16, R, {GL_R16, GL_R16_SNORM}},
    {U16, RG, {GL_RG16, GL_RG16_SNORM}},
    {U16, RGB, {GL_RGB10, GL_RGB12, GL_RGB16, GL_RGB16_SNORM}},
    {U16, RGBA, {GL_RGBA12, GL_RGBA16, GL_RGBA16_SNORM}},
    {F32, R, {GL_R16F, GL_R32F}},
    {F32, RG, {GL_RG16F, GL_RG32F}},
    {F32, RGB, {GL_RGB16F, GL_RGB32F, GL_R11F_G11F_B10F, GL_RGB9_E5}},
    {F32, RGBA, {GL_RGBA16F, GL_RGBA32F}},

    {{GL_UNSIGNED_BYTE_3_3_2, 1, 1}, RGB, {GL_R3_G3_B2}},
    {{GL_UNSIGNED_SHORT_5_6_5, 2, 2}, RGB, {GL_RGB4, GL_RGB5, GL_RGB565}},
    {{GL_UNSIGNED_SHORT_4_4_4_4, 2, 2}, RGBA, {GL_RGBA2, GL_RGBA4}},
    {{GL_UNSIGNED_SHORT_5_5_5_1, 2, 2}, RGBA, {GL_RGB5_A1}},
    {U10_10_10_2, RGBA, {GL_RGB10_A2}},

    {U8, ALPHA, {GL_ALPHA4, GL_ALPHA8}},
    {U16, ALPHA, {GL_ALPHA12, GL_ALPHA16}},
    {U8, LUMINANCE, {GL_LUMINANCE4, GL_LUMINANCE8, GL_SLUMINANCE, GL_SLUMINANCE8}},
    {U16, LUMINANCE, {GL_LUMINANCE12, GL_LUMINANCE16}},
    {U8, LUMINANCE_ALPHA, {GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8, GL_SLUMINANCE8_ALPHA8}},
    {U16, LUMINANCE_ALPHA, {GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16}},
    {U8, INTENSITY, {GL_INTENSITY4, GL_INTENSITY8}},
    {U16, INTENSITY, {GL_INTENSITY12, GL_INTENSITY16}},

    {U16, DEPTH, {GL_DEPTH_COMPONENT16}},
    {U32, DEPTH, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}},
    {F32, DEPTH, {GL_DEPTH_COMPONENT32F}},
    {{GL_UNSIGNED_INT_24_8, 4, 4}, DEPTH_STENCIL, {GL_DEPTH24_STENCIL8}},
    {{GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4, 8}, DEPTH_STENCIL, {GL_DEPTH32F_STENCIL8}},
    {U8, {GL_STENCIL_INDEX, 1}, {GL_STENCIL_INDEX8}},

    {I8, R_INTEGER, {GL_R8I}},
    {U8, R_INTEGER, {GL_R8UI}},
    {I16, R_INTEGER, {GL_R16I}},
    {U16, R_INTEGER, {GL_R16UI}},
    {I32, R_INTEGER, {GL_R32I}},
    {U32, R_INTEGER, {GL_R32UI}},
    {I8, RG_INTEGER, {GL_RG8I}},
    {U8, RG_INTEGER, {GL_RG8UI}},
    {I16, RG_INTEGER, {GL_RG16I}},
    {U16, RG_INTEGER, {GL_RG16UI}},
    {I32, RG_INTEGER, {GL_RG32I}},
    {U32, RG_INTEGER, {GL_RG32UI}},
    {I16, RGB_INTEGER, {GL_RGB16I}},
    {U16, RGB_INTEGER, {GL_RGB16UI}},
    {I32, RGB_INTEGER, {GL_RGB32I}},
    {U32, RGB_INTEGER, {GL_RGB32UI}},
    {I8, RGBA_INTEGER, {GL_RGB8I, GL_RGBA8I}},
    {U8, RGBA_INTEGER, {GL_RGB8UI, GL_RGBA8UI}},
    {I16, RGBA_INTEGER, {GL_RGBA16I}},
    {U16, RGBA_INTEGER, {GL_RGBA16UI}},
    {I32, RGBA_INTEGER, {GL_RGBA32I}},
    {U32, RGBA_INTEGER, {GL_RGBA32UI}},
    {U10_10_10_2, RGBA_INTEGER, {GL_RGB10_A2UI}},

    {BLOCKS, R, {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1}},
    {BLOCKS, RG, {GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2}},
    {BLOCKS, RGB, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT}},
    {BLOCKS,
     RGBA,
     {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}},
};

} // namespace

std::optional<ReadbackFormat> R_FindReadbackFormat(GLenum internalFormat) {
    for (const auto& [type, layout, internalFormats] : ROWS) {
        // Zero would match the unused places of the first row and pass for GL_R8, so it is turned
        // away first.
        if (internalFormat == 0 || std::count(internalFormats.begin(), internalFormats.end(), internalFormat) == 0)
            continue;
        // Has to come before the product below, which would give a DXT5 texture 1 * 4 = 4 bytes
        // per pixel.
        if (type.name == BLOCKS.name)
            return ReadbackFormat{type.name, type.size, 0, layout.base, 0};
        // GL_RGB16F is read as floats, 4 * 3 = 12 bytes. GL_DEPTH24_STENCIL8 packs both channels
        // into 4 bytes, where the product would give 8.
        size_t pixelBytes = type.packedBytes ? type.packedBytes : type.size * layout.channels;
        return ReadbackFormat{type.name, type.size, layout.format, layout.base, pixelBytes};
    }
    return std::nullopt;
}
