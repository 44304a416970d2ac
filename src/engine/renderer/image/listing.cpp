/*
 * Prints the registry's images as a table, followed by totals. R_ListImages_f walks the images in
 * their order of making, skips those that a filter argument does not match, and adds up texels and
 * bytes for the rows that it prints. One table of internal formats serves both the format column
 * and the memory estimate. Types, formats and wraps that the tables do not know are printed as
 * numbers and noted in the debug log, so such an image still gets its row.
 */
#include "engine/renderer/image/listing.h"

#include "common/text.h"
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/image/registry.h"

namespace {

constexpr uint64_t MEGABYTE = 1 << 20;
// The header's words and the rows' numbers go through this one format, so the columns are strings
// and the widths agree. A column added here needs an argument in Row and in the header.
constexpr std::string_view ROW = "%-5s %5s %6s %6s %-3s %-4s %-8s %-8s %-8s %s";

struct FormatInfo {
    GLenum internalFormat;
    std::string_view name;
    /// Per texel, or per block of 4 x 4.
    uint64_t bytes;
    // Changes the unit of `bytes` from a texel to a block, and with it the side that EstimateBytes
    // passes to CountTiles.
    bool blocks = false;
};

constexpr FormatInfo FORMATS[] = {
    {GL_RGBA, "RGBA", 4},
    {GL_RGB8, "RGB8", 3},
    {GL_RGBA8, "RGBA8", 4},
    {GL_RGB16, "RGB16", 6},
    {GL_RGBA16, "RGBA16", 8},
    {GL_RGB16F, "RGB16F", 6},
    {GL_RGB32F, "RGB32F", 12},
    {GL_RGBA16F, "RGBA16F", 8},
    {GL_RGBA32F, "RGBA32F", 16},
    {GL_RGBA32UI, "RGBA32UI", 16},
    {GL_ALPHA16F_ARB, "A16F", 2},
    {GL_ALPHA32F_ARB, "A32F", 4},
    {GL_R16F, "R16F", 2},
    {GL_R32F, "R32F", 4},
    {GL_LUMINANCE_ALPHA16F_ARB, "LA16F", 4},
    {GL_LUMINANCE_ALPHA32F_ARB, "LA32F", 8},
    {GL_RG16F, "RG16F", 4},
    {GL_RG32F, "RG32F", 8},
    {GL_COMPRESSED_RGBA, "RGBAC", 8, true},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "DXT1", 8, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, "DXT1a", 8, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, "DXT3", 16, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "DXT5", 16, true},
    {GL_COMPRESSED_RED_RGTC1, "RGTC1r", 8, true},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, "RGTC1Sr", 8, true},
    {GL_COMPRESSED_RG_RGTC2, "RGTC2rg", 16, true},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, "RGTC2Srg", 16, true},
    {GL_DEPTH_COMPONENT16, "D16", 2},
    {GL_DEPTH_COMPONENT24, "D24", 3},
    {GL_DEPTH_COMPONENT32, "D32", 4},
    {GL_DEPTH24_STENCIL8, "D24S8", 4},
};

constexpr std::pair<GLenum, std::string_view> TYPE_NAMES[] = {
    {GL_TEXTURE_2D, "2D"},
    {GL_TEXTURE_3D, "3D"},
    {GL_TEXTURE_CUBE_MAP, "CUBE"},
};

/// By wrapTypeEnum_t.
constexpr std::string_view WRAP_NAMES[] = {"rept", "clmp", "eclmp", "1clmp", "0clmp", "a0clmp"};

const FormatInfo* FindFormat(const image_t& image) {
    for (const FormatInfo& format : FORMATS) {
        if (format.internalFormat == image.glInternalFormat)
            return &format;
    }
    return nullptr;
}

std::string TypeName(const image_t& image) {
    for (auto [type, name] : TYPE_NAMES) {
        if (type == image.type)
            return std::string(name);
    }
    Log::Debug("Undocumented image type %i (%X) for image %s", image.type, image.type, image.name);
    return Str::Format("0x%4X", image.type);
}

std::string FormatName(const image_t& image) {
    if (const FormatInfo* format = FindFormat(image))
        return std::string(format->name);
    GLenum unknown = image.glInternalFormat;
    Log::Debug("Undocumented image format %i (%X) for image %s", unknown, unknown, image.name);
    return Str::Format("0x%04X", unknown);
}

std::string WrapName(const image_t& image, char axis, wrapTypeEnum_t kind) {
    // The cast makes a negative value huge, so one comparison keeps both ends out of the table.
    if (static_cast<size_t>(kind) < std::size(WRAP_NAMES))
        return Str::Format("%c.%s", axis, WRAP_NAMES[kind]);
    Log::Debug("Undocumented wrapType.%c %i for image %s", axis, kind, image.name);
    return Str::Format("%c.%4i", axis, kind);
}

/// How many squares of that side cover all layers.
uint64_t CountTiles(const image_t& image, uint64_t side) {
    // Both sides are rounded up, since a partly used block takes its full size: 10 x 6 texels in
    // blocks of 4 make 3 * 2 = 6 per layer. `side` has 64 bits, which keeps the products from
    // wrapping at 32.
    return ((image.gpuWidth + side - 1) / side) * ((image.gpuHeight + side - 1) / side) * image.numLayers;
}

uint64_t EstimateBytes(const image_t& image) {
    const FormatInfo* format = FindFormat(image);
    // A 10 x 6 DXT5 image with one layer counts 6 blocks of 16 bytes, so 96. A format missing from
    // the table is taken for RGBA texels. Only the base level is counted.
    return format ? CountTiles(image, format->blocks ? 4 : 1) * format->bytes : CountTiles(image, 1) * RGBA_BYTES;
}

std::string Row(size_t number, const image_t& image) {
    return Str::Format(ROW, number, image.gpuWidth, image.gpuHeight, image.numLayers,
                       image.filter == FILTER_DEFAULT ? "yes" : "no", TypeName(image), FormatName(image),
                       WrapName(image, 't', image.wrapType.t), WrapName(image, 's', image.wrapType.s), image.name);
}

void PrintLine(std::string text) {
    Log::Dispatch({std::move(text)});
}

} // namespace

void R_ListImages_f() {
    std::string header =
        Str::Format(ROW, "num", "width", "height", "layers", "mm", "type", "format", "wrap.t", "wrap.s", "name");
    std::string rule(header.size(), '-');
    PrintLine(rule);
    PrintLine(header);
    PrintLine(rule);

    const std::deque<image_t>& images = R_AllImages();
    uint64_t texels = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < images.size(); i++) {
        if (Cmd_Argc() > 1 && !Com_Filter(Cmd_Argv(1), images[i].name, true))
            continue;
        // The number is the index in the registry, so a filter does not change it.
        PrintLine(Row(i, images[i]));
        texels += CountTiles(images[i], 1);
        bytes += EstimateBytes(images[i]);
    }

    PrintLine(rule);
    PrintLine(Str::Format("%i total texels (not including mipmaps)", texels));
    // The remainder is scaled to hundredths before it is divided, and cut off, not rounded:
    // 1572864 bytes leave 524288, and 524288 * 100 / 1048576 = 50 gives "1.50".
    PrintLine(
        Str::Format("%d.%02d MB total image memory (estimated)", bytes / MEGABYTE, bytes % MEGABYTE * 100 / MEGABYTE));
    PrintLine(Str::Format("%i total images", images.size()));
    PrintLine(rule);
}
