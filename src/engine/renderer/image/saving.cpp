/*
 * Puts images on disk in two ways. Pixels already in memory are encoded as a PNG, while a texture
 * is read back from GL and packed into a KTX file. For the KTX path, size, format and level count
 * are asked of the bound texture rather than taken from the image, so the image must stay bound
 * until its last level is read. The header is filled in first, because the level count and the
 * buffer sizes are worked out from it.
 */
#include "engine/renderer/image/saving.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/renderer/formats/image_writer.h"
#include "engine/renderer/formats/ktx.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/readback_format.h"

namespace {

/// GL's default.
constexpr size_t PACK_ALIGNMENT = 4;

int LevelParameter(GLenum target, int level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

int TextureParameter(GLenum target, GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    return value;
}

/// The levels that the bound texture is sampled from.
int CountLevels(GLenum type, const KtxHeader& header) {
    // A filter without mipmaps reads level 0 alone, so levels above it may never have been stored.
    int filter = TextureParameter(type, GL_TEXTURE_MIN_FILTER);
    if (filter == GL_NEAREST || filter == GL_LINEAR)
        return 1;
    // GL_TEXTURE_MAX_LEVEL is an index, hence the 1 added, and it defaults to 1000, hence the cap.
    // A 256 x 64 texture has 9 levels at most, and a maximum level of 3 leaves 4 of them.
    return std::min(FullMipCount(header.pixelWidth, std::max(header.pixelHeight, header.pixelDepth)),
                    TextureParameter(type, GL_TEXTURE_MAX_LEVEL) + 1);
}

Bytes ReadBack(GLenum target, int level, const KtxHeader& header, const ReadbackFormat& format) {
    if (format.Compressed()) {
        Bytes blocks(LevelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
        glGetCompressedTexImage(target, level, blocks.data());
        return blocks;
    }
    size_t rowBytes = MipSide(header.pixelWidth, level) * format.pixelBytes;
    // GL pads each row to this alignment as it writes, so a buffer of unpadded rows would be
    // overrun. Five pixels of 3 bytes take 15 bytes, which become 16.
    rowBytes = (rowBytes + PACK_ALIGNMENT - 1) / PACK_ALIGNMENT * PACK_ALIGNMENT;
    // Dimensions that the header gives as 0 must count as 1 here, which relies on MipSide never
    // returning 0.
    Bytes pixels(rowBytes * MipSide(header.pixelHeight, level) * MipSide(header.pixelDepth, level));
    glGetTexImage(target, level, format.format, format.type, pixels.data());
    return pixels;
}

} // namespace

bool SavePNG(std::string_view fileName, ByteSpan pixels, int width, int height) {
    Result<Bytes> file = WritePNG({pixels, width, height});
    if (!file)
        Log::Warn("Failed to write file '%s': %s", fileName, file.Error().message);
    // The result is only dereferenced once encoding has succeeded.
    return file && FS_WriteFile(fileName, *file);
}

void SaveImageKTX(std::string_view fileName, const image_t& image) {
    GL_BindStorage(image);
    bool cube = image.type == GL_TEXTURE_CUBE_MAP;
    // GL answers level queries for a single face, not for the cube as a whole.
    GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : image.type;
    GLenum internalFormat = LevelParameter(target, 0, GL_TEXTURE_INTERNAL_FORMAT);
    std::optional<ReadbackFormat> format = R_FindReadbackFormat(internalFormat);
    if (!format) {
        Log::Warn("KTX image '%s' format '%x' is not supported", fileName, internalFormat);
        return;
    }

    KtxHeader header = {format->type, format->typeSize, format->format, internalFormat, format->baseFormat};
    header.pixelWidth = LevelParameter(target, 0, GL_TEXTURE_WIDTH);
    // KTX marks a dimension that the texture lacks with 0, not 1.
    header.pixelHeight = image.type == GL_TEXTURE_1D ? 0 : LevelParameter(target, 0, GL_TEXTURE_HEIGHT);
    header.pixelDepth = image.type == GL_TEXTURE_3D ? LevelParameter(target, 0, GL_TEXTURE_DEPTH) : 0;
    header.numberOfFaces = cube ? CUBE_FACES : 1;
    header.numberOfMipmapLevels = CountLevels(image.type, header);

    std::vector<Bytes> faces;
    for (uint32_t level = 0; level < header.numberOfMipmapLevels; level++) {
        // KTX stores all faces of a level before the next level, and GL numbers the face targets
        // consecutively, so adding the index reaches each one.
        for (uint32_t face = 0; face < header.numberOfFaces; face++)
            faces.push_back(ReadBack(target + face, level, header, *format));
    }
    FS_WriteFile(fileName, WriteKTX(header, faces));
}
