/*
 * Reads KTX textures, flat or cube, into an Image and writes them back out. LoadKTX takes the
 * identifier, then the byte order word, which decides whether the words after it are swapped, then
 * the header. CheckHeader maps the GL format to a PixelFormat, and ReadLevels collects a view of
 * each face before it allocates and copies. Both directions keep the same layout: one size word a
 * level, followed by its faces, each padded to 4 bytes.
 */
#include "engine/renderer/formats/ktx.h"

#include <array>

#include "engine/renderer/formats/image_reader.h"

namespace {

constexpr std::string_view KTX_identifier = "\xABKTX 11\xBB\r\n\x1A\n";
// The file's writer stores this word in its own byte order. Read back unchanged, the other words
// need no swap; read back reversed, they do.
constexpr uint32_t SAME_BYTE_ORDER = 0x04030201;
constexpr uint32_t OPPOSITE_BYTE_ORDER = 0x01020304;
constexpr uint32_t FACE_ALIGNMENT = 4;

/// By GL internal format.
constexpr std::pair<uint32_t, PixelFormat> FORMATS[] = {
    {0x8058, PixelFormat::RGBA8}, {0x83F0, PixelFormat::DXT1},  {0x83F2, PixelFormat::DXT3},
    {0x83F3, PixelFormat::DXT5},  {0x8DBB, PixelFormat::RGTC1}, {0x8DBD, PixelFormat::RGTC2},
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. In 64 bits, a size near the uint32 limit
// does not wrap to 0.
uint64_t Padded(uint64_t size) {
    return (size + FACE_ALIGNMENT - 1) / FACE_ALIGNMENT * FACE_ALIGNMENT;
}

/// Reads words in the byte order of the file.
struct KtxInput : ByteReader {
    using ByteReader::ByteReader;

    uint32_t Word() { return swapped ? __builtin_bswap32(Read<uint32_t>()) : Read<uint32_t>(); }

    // Swapping word by word works because the header is made of 4-byte fields; the words are then
    // taken as the struct in one piece.
    KtxHeader Header() {
        std::array<uint32_t, sizeof(KtxHeader) / sizeof(uint32_t)> words;
        std::generate(words.begin(), words.end(), [this] { return Word(); });
        return std::bit_cast<KtxHeader>(words);
    }

    // Has to be set from the byte order word before Header is called.
    bool swapped = false;
};

/// Nothing when the header describes a texture that is not read.
std::optional<PixelFormat> CheckHeader(const KtxHeader& header, std::string_view name, ImageReport& report) {
    auto unsupported = [&](std::string_view format, auto... values) {
        return report.Warn("KTX image '%s' isn't supported. Header %s", name, Str::Format(format, values...));
    };
    // Elements of one byte are the same in either byte order, so faces can be copied without
    // swapping.
    if (header.glTypeSize != 1)
        return unsupported("glTypeSize '%d' should be 1", header.glTypeSize);
    if (header.numberOfArrayElements != 0)
        return unsupported("numberOfArrayElements '%d' should be 0", header.numberOfArrayElements);
    if (header.numberOfFaces != 1 && header.numberOfFaces != CUBE_FACES)
        return unsupported("numberOfFaces '%d' should be 1 or 6", header.numberOfFaces);
    // A count of 0 passes, and ReadLevels takes it as one level.
    if (header.numberOfMipmapLevels > MAX_IMAGE_MIPS)
        return unsupported("numberOfMipmapLevels is too large ('%d' > '%d')", header.numberOfMipmapLevels,
                           MAX_IMAGE_MIPS);
    if (header.pixelWidth == 0 || header.pixelHeight == 0)
        return unsupported("pixelWidth '%d' and pixelHeight '%d' should be nonzero", header.pixelWidth,
                           header.pixelHeight);
    if (header.pixelDepth != 0)
        return unsupported("pixelDepth '%d' should be 0", header.pixelDepth);
    for (auto [internalFormat, format] : FORMATS) {
        if (internalFormat == header.glInternalFormat)
            return format;
    }
    return report.Warn("KTX image '%s' has unsupported glInternalFormat value '%d'", name, header.glInternalFormat);
}

/// Proves that every face is there in full before it allocates anything.
std::optional<Image> ReadLevels(KtxInput& input, const KtxHeader& header, PixelFormat format, const ImageFile& file,
                                ImageReport& report) {
    int width = static_cast<int>(header.pixelWidth);
    int height = static_cast<int>(header.pixelHeight);
    int numFaces = static_cast<int>(header.numberOfFaces);
    int numMips = std::max(static_cast<int>(header.numberOfMipmapLevels), 1);
    if (numFaces == CUBE_FACES && width != height)
        return std::nullopt;

    std::vector<ByteSpan> faces;
    for (int level = 0; level < numMips; level++) {
        // The size is that of a single face, even in a cube, and each face carries its own
        // padding.
        uint32_t imageSize = input.Word();
        for (int face = 0; face < numFaces; face++)
            faces.push_back(input.Take(Padded(imageSize)));
        // A face longer than the level needs is accepted, a shorter one is not, so the copy below
        // finds enough bytes.
        if (!input.Ok() || imageSize < LevelBytes(format, width, height, level))
            return std::nullopt;
    }

    if (!CheckImageBytes(file, Image::BytesFor(format, width, height, numMips, numFaces), report))
        return std::nullopt;
    Image image(format, width, height, numMips, numFaces);
    // Faces are numbered level by level: level 2, face 3 of a cube is 2 * 6 + 3 = 15. The image's
    // size sets the length, which leaves the padding out.
    for (size_t i = 0; i < faces.size(); i++)
        std::copy_n(faces[i].begin(), image.Data(i).size(), image.Data(i).begin());
    return image;
}

} // namespace

std::optional<Image> LoadKTX(const ImageFile& file, ImageReport& report) {
    KtxInput input(file.bytes);
    std::string_view identifier = AsText(input.Take(KTX_identifier.size()));
    // Read while swapped is still false, so a file of the opposite order shows the reversed
    // constant.
    uint32_t byteOrder = input.Word();
    input.swapped = byteOrder == OPPOSITE_BYTE_ORDER;
    KtxHeader header = input.Header();
    // One test covers the reads so far, so a short file and a wrong identifier get the same
    // warning.
    if (!input.Ok() || identifier != KTX_identifier)
        return report.Warn("KTX image '%s' has an invalid format", file.name);
    if (byteOrder != SAME_BYTE_ORDER && !input.swapped)
        return report.Warn("KTX image '%s' has unknown endianness value '%d'", file.name, byteOrder);

    std::optional<PixelFormat> format = CheckHeader(header, file.name, report);
    if (!format || !CheckImageSize("KTX", file, header.pixelWidth, header.pixelHeight, report))
        return std::nullopt;

    input.Skip(header.bytesOfKeyValueData);
    if (input.Remaining() == 0)
        return report.Warn("KTX image '%s' has bad bytesOfKeyValueData or texture data", file.name);

    std::optional<Image> image = ReadLevels(input, header, *format, file, report);
    // ReadLevels returns nothing for bad data without a word, so the warning is given here, unless
    // passesBound is set.
    if (!image && !report.passesBound)
        return report.Warn("KTX image '%s' has bad header or texture data", file.name);
    return image;
}

Bytes WriteKTX(const KtxHeader& header, std::span<const Bytes> faces) {
    ByteWriter output;
    output.Append(KTX_identifier);
    output.Write(SAME_BYTE_ORDER, header);
    for (size_t i = 0; i < faces.size(); i++) {
        // The size goes ahead of a level's first face: at faces 0 and 6 for a cube of 2 levels. It
        // speaks for the whole level, so its faces must be equally long, and numberOfFaces must
        // not be 0.
        if (i % header.numberOfFaces == 0)
            output.Write(static_cast<uint32_t>(Padded(faces[i].size())));
        output.Append(faces[i]);
        output.Align(FACE_ALIGNMENT);
    }
    return output.Finish();
}
