/*
 * Reads a lightmap whose text header is followed by raw floats, and converts it to RGBA bytes.
 * HeaderReader scans the tokens for the format and then the resolution, whose line also fixes
 * where the pixels begin. LoadRGBELightmap checks the format, the size and the memory bound before
 * it allocates, then passes each pixel through ToRgba.
 */
#include "engine/renderer/formats/hdr.h"

#include "common/math.h"
#include "common/tokenizer.h"

namespace {

constexpr float FULL_SCALE = 255;

struct Header {
    bool hasFormat = false;
    int width = 0;
    int height = 0;
    ByteSpan pixels;
};

class HeaderReader {
public:
    HeaderReader(const ImageFile& file, ImageReport& report)
        : file_(file), report_(report), cursor_(AsText(file.bytes)) {}

    Header Read() {
        // If the text ends without a full resolution, the width stays 0 and HasSoundSize refuses
        // the file. The format must come first, as the resolution ends the search.
        while (!cursor_.ended) {
            token_ = COM_ParseExt2(cursor_, true);
            if (Str::IsIEqual(token_, "FORMAT") && Expect({"=", "32", "-", "bit_rle_rgbe"}))
                header_.hasFormat = true;
            if (token_ == "-" && ReadResolution())
                break;
        }
        return header_;
    }

private:
    bool Expect(std::initializer_list<std::string_view> words) {
        for (std::string_view word : words) {
            // On a mismatch the word found stays in token_, so a "-" met here can still start a
            // resolution in Read.
            token_ = COM_ParseExt2(cursor_, false);
            if (!Str::IsIEqual(token_, word)) {
                report_.Warn("RGBE image '%s' has expected '%s' but found '%s' instead", file_.name, word, token_);
                return false;
            }
        }
        return true;
    }

    bool ReadResolution() {
        if (!Expect({"Y"}))
            return false;
        header_.height = Str::Atoi(COM_ParseExt2(cursor_, false));
        if (!Expect({"+", "X"}))
            return false;
        const std::string_view width = COM_ParseExt2(cursor_, false);
        // An empty token need not point into the file, and the subtraction below relies on that.
        if (width.empty())
            return true;
        header_.width = Str::Atoi(width);

        // The cursor's text ends at the first zero byte, so the pixels are found in the file itself.
        std::string_view rest = AsText(file_.bytes);
        rest.remove_prefix(width.data() - rest.data());
        Str::TakeUntil(rest, '\n');
        header_.pixels = AsBytes(rest);
        return true;
    }

    const ImageFile& file_;
    ImageReport& report_;
    TextCursor cursor_;
    std::string_view token_;
    Header header_;
};

bool HasSoundSize(const Header& header, uint64_t maxPixels) {
    auto sound = [](int side) { return side > 0 && static_cast<uint32_t>(side) <= MAX_IMAGE_SIDE; };
    // Data for every pixel must be present, so the reads in LoadRGBELightmap cannot run short: 128
    // x 128 pixels need 196608 bytes. Surplus bytes are ignored.
    const uint64_t room = std::min<uint64_t>(header.pixels.size() / sizeof(Vec3), maxPixels);
    return sound(header.width) && sound(header.height) && uint64_t{1} * header.width * header.height <= room;
}

std::array<uint8_t, RGBA_BYTES> ToRgba(Vec3 color) {
    for (int i = 0; i < 3; i++)
        color[i] = color[i] > 0 ? std::min(color[i], std::numeric_limits<float>::max()) : 0; // NaN too.
    // For example, (510, 255, 0) is divided by 510 and becomes (255, 127, 0). Capping infinity
    // above keeps this division from yielding NaN, and the result fits the casts to a byte.
    if (const float largest = std::max({color.r, color.g, color.b}); largest > FULL_SCALE)
        color = color / largest * FULL_SCALE;
    return {static_cast<uint8_t>(color.r), static_cast<uint8_t>(color.g), static_cast<uint8_t>(color.b), 255};
}

} // namespace

std::optional<Image> LoadRGBELightmap(const ImageFile& file, ImageReport& report) {
    const Header header = HeaderReader(file, report).Read();
    if (!header.hasFormat)
        return report.Drop("RGBE image '%s' has no format", file.name);
    if (!HasSoundSize(header, file.maxPixels))
        return report.Drop("RGBE image '%s' has an invalid image size", file.name);
    if (!CheckImageBytes(file, Image::BytesFor(PixelFormat::RGBA8, header.width, header.height), report))
        return std::nullopt;

    Image image(PixelFormat::RGBA8, header.width, header.height);
    const std::span<std::byte> data = image.Data();
    ByteReader pixels(header.pixels);
    for (size_t i = 0; i < data.size(); i += RGBA_BYTES)
        std::memcpy(&data[i], ToRgba(pixels.Read<Vec3>()).data(), RGBA_BYTES);
    return image;
}
