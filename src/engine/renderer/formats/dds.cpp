/*
 * Reads a DDS file into an Image, either as compressed blocks with all their mip levels or as
 * 32-bit pixels with the first level alone. LoadDDS reads the header, then settles the layer
 * count, the pixel format and the channel order, and refuses the file at the first of these that
 * it cannot handle. Only after the size check does ReadLevels take the data that follows the
 * header and allocate the image. Rearrange finally puts uncompressed pixels into RGBA order in
 * place.
 */
#include "engine/renderer/formats/image_reader.h"

namespace {

constexpr uint32_t HEADER_SIZE = 124;
constexpr uint32_t PIXEL_FORMAT_SIZE = 32;
constexpr uint32_t HAS_MIP_COUNT = 0x20000;
constexpr uint32_t HAS_DEPTH = 0x800000;
constexpr uint32_t FORMAT_FOURCC = 0x4;
constexpr uint32_t FORMAT_RGB = 0x40;
constexpr uint32_t CAPS_CUBE_MAP = 0x200;
constexpr uint32_t CAPS_VOLUME = 0x200000;
constexpr uint32_t MAX_VOLUME_LAYERS = 256;

/// What follows the four bytes "DDS ".
struct DdsHeader {
    bool Compressed() const { return formatFlags & FORMAT_FOURCC; }

    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitch;
    uint32_t depth;
    uint32_t mipCount;
    uint32_t reserved[11];
    uint32_t formatSize;
    uint32_t formatFlags;
    uint32_t fourCC;
    uint32_t rgbBitCount;
    uint32_t channelMasks[4];
    uint32_t caps;
    uint32_t caps2;
    uint32_t unused[3];
};
// The header is read from the file as raw bytes, so its layout must match exactly: 31 fields of
// four bytes make 124, and 27 of them stand before caps2, at 108.
static_assert(sizeof(DdsHeader) == HEADER_SIZE && offsetof(DdsHeader, caps2) == 108);

constexpr std::pair<std::string_view, PixelFormat> BLOCK_FORMATS[] = {
    {"DXT1", PixelFormat::DXT1},  {"DXT3", PixelFormat::DXT3},  {"DXT5", PixelFormat::DXT5},
    {"ATI1", PixelFormat::RGTC1}, {"BC4U", PixelFormat::RGTC1}, {"ATI2", PixelFormat::RGTC2},
    {"BC5U", PixelFormat::RGTC2},
};

/// Of red, green, blue and alpha in turn, the byte of a stored pixel that holds it; none gives an opaque alpha.
using ChannelBytes = std::array<std::optional<int>, 4>;

// Also stands for compressed files, where it makes Rearrange leave the blocks alone.
constexpr ChannelBytes STORED_ORDER = {0, 1, 2, 3};
constexpr size_t ALPHA = 3;

/// Zero counts as one.
bool IsPowerOfTwo(uint32_t value) {
    // Zero has no bits set and passes, so a width or height of zero is left for CheckImageSize to
    // refuse.
    return std::popcount(value) <= 1;
}

/// 0 for a plain picture; nothing when the shape is refused.
std::optional<uint32_t> CountLayers(const DdsHeader& header, std::string_view name, ImageReport& report) {
    bool powersOfTwo = IsPowerOfTwo(header.width) && IsPowerOfTwo(header.height);
    // The cube flag is tested first and wins over the volume flag if a header sets both.
    if (header.caps2 & CAPS_CUBE_MAP) {
        if (header.width != header.height)
            return report.Warn("DDS image '%s' is cube map and height (%d) != width (%d)", name, header.height,
                               header.width);
        if (!powersOfTwo)
            return report.Warn("DDS image '%s' is cube map and width (%d) is not power of two", name, header.width);
        return CUBE_FACES;
    }
    // Both flags are needed; with only one of them the file is treated as a plain picture and its
    // depth is ignored.
    if ((header.caps2 & CAPS_VOLUME) && (header.flags & HAS_DEPTH)) {
        if (header.depth > MAX_VOLUME_LAYERS)
            return report.Warn("DDS image '%s' is volume and has too many layers (%d > %d)", name, header.depth,
                               MAX_VOLUME_LAYERS);
        if (!powersOfTwo || !IsPowerOfTwo(header.depth))
            return report.Warn(
                "DDS image '%s' is volume and it's values are not power of two: width (%d), height "
                "(%d), layers (%d)",
                name, header.width, header.height, header.depth);
        // A depth of 0 gets this far, and then means a plain picture.
        return header.depth;
    }
    if (header.Compressed() && !powersOfTwo)
        return report.Warn(
            "DDS image '%s' is 2D compressed texture and it's values are not power of two: width (%d), "
            "height (%d)",
            name, header.width, header.height);
    return 0;
}

std::optional<PixelFormat> FindFormat(const DdsHeader& header, std::string_view name, ImageReport& report) {
    // The FOURCC flag decides alone: when it is set, the RGB flag and the bit count are not looked
    // at.
    if (header.Compressed()) {
        for (auto [code, format] : BLOCK_FORMATS) {
            if (AsText(BytesOf(header.fourCC)) == code)
                return format;
        }
        return report.Warn("DDS image '%s' is compressed, but FOURCC 0x%08x is unsupported", name, header.fourCC);
    }
    if (!(header.formatFlags & FORMAT_RGB))
        return report.Warn("DDS image '%s' is not compressed and has unsupported image type", name);
    if (header.rgbBitCount != 32)
        return report.Warn("DDS image '%s' is not compressed, but RGB bit depth (%d) is unsupported", name,
                           header.rgbBitCount);
    return PixelFormat::RGBA8;
}

/// Each mask must be one whole byte of its own, but alpha may have none, and is then opaque. Files that give no masks
/// at all have always been read in their stored order, so they still are.
std::optional<ChannelBytes> FindChannels(const DdsHeader& header, std::string_view name, ImageReport& report) {
    const auto& masks = header.channelMasks;
    if (std::ranges::all_of(masks, [](uint32_t mask) { return mask == 0; }))
        return STORED_ORDER;

    ChannelBytes channels;
    uint32_t taken = 0;
    bool readable = true;
    for (size_t channel = 0; channel < channels.size(); channel++) {
        const uint32_t mask = masks[channel];
        if (mask == 0 && channel == ALPHA)
            continue;
        // countr_zero gives 32 for a zero mask, and shifting a 32-bit value by that much is
        // undefined, so a missing mask gets a shift of 0 and is refused by the next test.
        const int shift = mask == 0 ? 0 : std::countr_zero(mask);
        // Mask 0x00FF0000 has shift 16, leaves 0xFF and so means byte 2; 0xFFFF leaves more than
        // 0xFF and is refused. Red, green, blue and alpha masks of 0x00FF0000, 0x0000FF00,
        // 0x000000FF and 0xFF000000 give {2, 1, 0, 3}. `taken` catches two channels that claim the
        // same byte.
        readable &= mask != 0 && shift % 8 == 0 && mask >> shift == 0xFF && !(taken & mask);
        taken |= mask;
        channels[channel] = shift / 8;
    }
    if (!readable)
        return report.Warn(
            "DDS image '%s' is not compressed, but channel masks (0x%08x 0x%08x 0x%08x 0x%08x) are "
            "unsupported",
            name, masks[0], masks[1], masks[2], masks[3]);
    return channels;
}

/// Puts the bytes of every pixel in the order red, green, blue, alpha.
void Rearrange(std::span<std::byte> pixels, const ChannelBytes& channels) {
    if (channels == STORED_ORDER)
        return;
    for (auto pixel = pixels.begin(); pixel + 4 <= pixels.end(); pixel += 4) {
        // A copy is needed because the pixel is overwritten in place: with {2, 1, 0, 3}, blue
        // takes byte 0, which red has already replaced.
        const std::array stored = {pixel[0], pixel[1], pixel[2], pixel[3]};
        for (size_t channel = 0; channel < channels.size(); channel++)
            pixel[channel] = channels[channel] ? stored[*channels[channel]] : std::byte{0xFF};
    }
}

/// Of pixels, only the first level is read, so only that one has to be there.
std::optional<Image> ReadLevels(ByteReader& input, PixelFormat format, int width, int height, int numMips,
                                const ImageFile& file, ImageReport& report) {
    int delivered = format == PixelFormat::RGBA8 ? 1 : numMips;
    std::vector<ByteSpan> levels;
    // The levels are only viewed at first, so that a truncated file is refused before anything is
    // allocated. Level sizes come from LevelBytes, not from the pitch in the header.
    for (int level = 0; level < delivered; level++)
        levels.push_back(input.Take(LevelBytes(format, width, height, level)));
    if (!input.Ok())
        return report.Warn("DDS image '%s' is truncated", file.name);
    if (!CheckImageBytes(file, Image::BytesFor(format, width, height, delivered), report))
        return std::nullopt;

    Image image(format, width, height, delivered);
    for (size_t level = 0; level < image.Levels().size(); level++)
        std::copy(levels[level].begin(), levels[level].end(), image.Data(level).begin());
    // The constructor set this to the number of delivered levels. For pixels it now may exceed the
    // entries in Levels(), so the two must not be taken for the same count.
    image.numMips = numMips;
    return image;
}

} // namespace

std::optional<Image> LoadDDS(const ImageFile& file, ImageReport& report) {
    ByteReader input(file.bytes);
    if (input.ReadText(4) != "DDS ")
        return report.Warn("DDS image '%s' has invalid DDS id", file.name);
    auto header = input.Read<DdsHeader>();
    if (header.size != HEADER_SIZE || header.formatSize != PIXEL_FORMAT_SIZE)
        return report.Warn("DDS image '%s' has invalid DDS header", file.name);

    // Without the flag the stored count is ignored, and a stored 0 counts as 1.
    uint32_t numMips = header.flags & HAS_MIP_COUNT ? std::max(header.mipCount, 1u) : 1;
    if (numMips > MAX_IMAGE_MIPS)
        return report.Warn("DDS image '%s' has too many mip levels (%d > %d)", file.name, numMips, MAX_IMAGE_MIPS);

    std::optional<uint32_t> numLayers = CountLayers(header, file.name, report);
    if (!numLayers)
        return std::nullopt;
    // ReadLevels takes the levels of one layer in a row, so compressed cube maps are refused here
    // as well as volumes.
    if (header.Compressed() && *numLayers > 0)
        return report.Warn("DDS image '%s' is unsupported compressed volume texture", file.name);

    std::optional<PixelFormat> format = FindFormat(header, file.name, report);
    if (!format)
        return std::nullopt;
    std::optional<ChannelBytes> channels = header.Compressed() ? STORED_ORDER : FindChannels(header, file.name, report);
    // This must come before ReadLevels: it limits both sides to 65535, so the casts to int below
    // keep their values and the level sizes cannot overflow.
    if (!channels || !CheckImageSize("DDS", file, header.width, header.height, report))
        return std::nullopt;

    std::optional<Image> image = ReadLevels(input, *format, static_cast<int>(header.width),
                                            static_cast<int>(header.height), static_cast<int>(numMips), file, report);
    if (!image)
        return std::nullopt;
    Rearrange(image->Data(0), *channels);
    // Set only now, because ReadLevels makes a single layer. A cube map or volume thus reports its
    // layer count although Data(0) holds just the first layer.
    image->numLayers = static_cast<int>(*numLayers);
    return image;
}
