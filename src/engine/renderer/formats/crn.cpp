/*
 * Turns a CRN file into an Image of compressed blocks, using a CrnTranscoder that the caller
 * supplies. TranscodeCRN checks the file, its texture info, its format and the info of each level
 * before it begins unpacking and allocates the image, which the transcoder then fills level by
 * level. A step that fails adds a warning and gives no image. LoadCRN takes no transcoder and
 * refuses every file.
 */
#include "engine/renderer/formats/crn.h"

#include <exception>

#include "common/scope_exit.h"

namespace {

struct CrnFormat {
    std::string_view name;
    /// Nothing for a format that is refused.
    std::optional<PixelFormat> blocks = std::nullopt;
};

/// By the number in the header.
constexpr CrnFormat FORMATS[] = {
    {"DXT1", PixelFormat::DXT1},
    {"DXT3", PixelFormat::DXT3},
    {"DXT5", PixelFormat::DXT5},
    {"DXT5_CCxY"},
    {"DXT5_xGxR"},
    {"DXT5_xGBR"},
    {"DXT5_AGBR"},
    {"DXN_XY", PixelFormat::RGTC2},
    {"DXN_YX"},
    {"DXT5A", PixelFormat::RGTC1},
    {"ETC1"},
    {"ETC2"},
    {"ETC2A"},
    {"ETC1S"},
    {"ETC2AS"},
};

/// The transcoder vouches for the file; this keeps a faulty one from sizing the block wrongly.
bool IsPossible(const CrnTranscoder::TextureInfo& info) {
    bool sides = info.width > 0 && info.height > 0 && std::max(info.width, info.height) <= int{MAX_IMAGE_SIDE};
    // A 256 x 64 texture may have up to 9 levels, as the longer side halves from 256 to 1.
    return sides && (info.faces == 1 || info.faces == CUBE_FACES) && info.levels > 0 &&
           info.levels <= FullMipCount(info.width, info.height);
}

bool UnpackLevel(CrnTranscoder& transcoder, Image& image, int level, std::string_view name, ImageReport& report) {
    // Image stores 0 layers for a single face, so the count is raised to 1 to get one span.
    std::vector<std::span<std::byte>> faces(static_cast<size_t>(std::max(image.numLayers, 1)));
    for (size_t face = 0; face < faces.size(); face++)
        faces[face] = image.Data(static_cast<size_t>(level) * faces.size() + face);
    // A throwing transcoder is handled like one that returns false: the level is reported and the
    // image refused.
    try {
        if (transcoder.UnpackLevel(level, faces))
            return true;
        report.Warn("CRN image '%s' has bad level '%d'", name, level);
    } catch (const std::exception& error) {
        report.Warn("CRN image '%s' decompression failure for level '%d': %s", name, level, error.what());
    }
    return false;
}

} // namespace

std::optional<Image> TranscodeCRN(CrnTranscoder& transcoder, const ImageFile& file, ImageReport& report) {
    if (!transcoder.ValidateFile(file.bytes))
        return report.Warn("CRN image '%s' has an invalid header", file.name);
    std::optional<CrnTranscoder::TextureInfo> info = transcoder.GetTextureInfo(file.bytes);
    // The format is unsigned, so this one comparison keeps the index into FORMATS in range.
    if (!info || !IsPossible(*info) || info->format >= std::size(FORMATS))
        return report.Warn("CRN image '%s' has bad texture info", file.name);
    const CrnFormat& format = FORMATS[info->format];
    if (!format.blocks)
        return report.Warn("CRN image '%s' has unsupported format 'cCRNFmt%s'", file.name, format.name);
    for (int level = 0; level < info->levels; level++) {
        if (!transcoder.GetLevelInfo(file.bytes, level))
            return report.Warn("CRN image '%s' has bad info on level '%d'", file.name, level);
    }

    if (!transcoder.BeginUnpacking(file.bytes))
        return report.Warn("CRN image '%s' has bad data", file.name);
    // Set up only once unpacking has begun, so that a failed BeginUnpacking is not followed by
    // EndUnpacking, while a bad level still is.
    ScopeExit end([&] { transcoder.EndUnpacking(); });
    Image image(*format.blocks, info->width, info->height, info->levels, info->faces);
    for (int level = 0; level < info->levels; level++) {
        if (!UnpackLevel(transcoder, image, level, file.name, report))
            return std::nullopt;
    }
    return image;
}

std::optional<Image> LoadCRN(const ImageFile& file, ImageReport& report) {
    return report.Warn("CRN image '%s' cannot be decoded: this build has no CRN transcoder", file.name);
}
