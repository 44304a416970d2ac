#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "engine/filesystem/held_memory.h"
#include "engine/renderer/formats/image.h"

/// The name of an image is shorter than this.
inline constexpr size_t MAX_IMAGE_NAME = 64;

/// What the creator of an image asks for, and what its file and its upload add.
enum imageFlag_t : int {
    /// Never reduced by r_picMip or the dimension limits.
    IMGFLAG_NO_PICMIP = 1 << 0,
    /// Reduced to the size of the screen, as r_imageFitScreen says.
    IMGFLAG_FIT_SCREEN = 1 << 1,
    /// The pixels are unit vectors, and are kept so.
    IMGFLAG_NORMAL_MAP = 1 << 2,
    IMGFLAG_RGBA_HALF = 1 << 3,
    IMGFLAG_RGBA_FLOAT = 1 << 4,
    IMGFLAG_TWO_HALF = 1 << 5,
    IMGFLAG_TWO_FLOAT = 1 << 6,
    IMGFLAG_ONE_HALF = 1 << 7,
    IMGFLAG_ONE_FLOAT = 1 << 8,
    IMGFLAG_DEPTH16 = 1 << 9,
    IMGFLAG_DEPTH24 = 1 << 10,
    IMGFLAG_DEPTH32 = 1 << 11,
    IMGFLAG_DEPTH_STENCIL = 1 << 12,
    /// Colour-shifted when it is read, and stored without alpha.
    IMGFLAG_LIGHTMAP = 1 << 13,
    IMGFLAG_RGBA16 = 1 << 14,
    /// Stored with alpha even if it is opaque.
    IMGFLAG_RGBA8 = 1 << 15,
    IMGFLAG_ALPHA_TEST = 1 << 16,
    /// Set by the upload when the stored format has alpha.
    IMGFLAG_HAS_ALPHA = 1 << 17,
    IMGFLAG_DATA_TABLE = 1 << 18,
    IMGFLAG_DXT1 = 1 << 19,
    IMGFLAG_DXT3 = 1 << 20,
    IMGFLAG_DXT5 = 1 << 21,
    IMGFLAG_RGTC1 = 1 << 22,
    IMGFLAG_RGTC2 = 1 << 23,
    IMGFLAG_RGBA32UI = 1 << 24,
    /// The file is in the home path, not in a pak.
    IMGFLAG_HOMEFOLDER = 1 << 25,
};

/// Any of these says that the data are blocks of 4 x 4 texels.
inline constexpr int IMGFLAG_BLOCK_BITS = IMGFLAG_DXT1 | IMGFLAG_DXT3 | IMGFLAG_DXT5 | IMGFLAG_RGTC1 | IMGFLAG_RGTC2;

/// The format of the data that the bits describe.
PixelFormat R_DataFormat(int bits);

enum imageFilter_t : int {
    /// Mip-mapped, as r_textureMode says, with anisotropy.
    FILTER_DEFAULT,
    FILTER_LINEAR,
    FILTER_NEAREST,
};

enum wrapTypeEnum_t : int {
    WRAP_REPEAT,
    /// The same as WRAP_EDGE_CLAMP.
    WRAP_CLAMP,
    WRAP_EDGE_CLAMP,
    /// A border of opaque white.
    WRAP_ONE_CLAMP,
    /// A border of opaque black.
    WRAP_ZERO_CLAMP,
    /// A border of transparent black.
    WRAP_ALPHA_ZERO_CLAMP,
};

struct wrapType_t {
    constexpr wrapType_t(wrapTypeEnum_t both = WRAP_REPEAT) : s(both), t(both) {}
    constexpr wrapType_t(wrapTypeEnum_t alongS, wrapTypeEnum_t alongT) : s(alongS), t(alongT) {}

    bool operator==(const wrapType_t&) const = default;

    wrapTypeEnum_t s;
    wrapTypeEnum_t t;
};

/// How an image is to be made.
struct imageParams_t {
    /// A copy whose bits describe data of that format.
    imageParams_t For(PixelFormat format) const;

    int bits = 0;
    imageFilter_t filter = FILTER_DEFAULT;
    wrapType_t wrapType = WRAP_REPEAT;
    /// The smallest size that it may be reduced to; 0 for no limit.
    int minDimension = 0;
    /// The largest size that it may keep; 0 for no limit.
    int maxDimension = 0;
};

/// A GL texture, and how it was made. It lives until the renderer shuts down.
struct image_t {
    std::string name;
    /// GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_3D.
    uint32_t type = 0;
    uint32_t glTextureName = 0;
    /// Of the data that it was made from.
    int width = 0;
    int height = 0;
    /// 1, 6 for a cube map, or the depth of a volume.
    int numLayers = 1;
    /// Of the texture, after all reductions.
    int gpuWidth = 0;
    int gpuHeight = 0;
    uint32_t glInternalFormat = 0;
    int bits = 0;
    imageFilter_t filter = FILTER_DEFAULT;
    wrapType_t wrapType;

    /// With bindless textures, what binding keeps of the texture: its handle once made (0 before), which freezes the
    /// texture's storage and sampling, and whether the handle is resident. Binding a const image changes these.
    mutable uint64_t bindlessHandle = 0;
    mutable bool bindlessResident = false;
    /// When binding last gave out the handle, counted in bindings: room for another is made from the least recent.
    mutable uint64_t bindlessLastBinding = 0;

    /// Of what the engine may hold of files read from paks, the parts that the pixels of its files take while it is
    /// registered: one, or six for a cube map of six files.
    std::vector<FS::HeldMemory> held;
};

/// The data of an image, at [level * layers + layer]: RGBA pixels, or the blocks that the image's bits name. Empty for
/// an image that only gets its storage.
using ImageLevels = std::span<const ByteSpan>;
