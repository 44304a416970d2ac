#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "engine/renderer/formats/image.h"

/// A file to be read as an image.
struct ImageFile {
    /// For messages.
    std::string_view name;
    ByteSpan bytes;
    /// The alpha of PNG and TGA pixels that have none.
    uint8_t alphaByte = 255;
    /// A larger picture is refused before anything is allocated for it.
    uint64_t maxPixels = MAX_IMAGE_PIXELS;
    /// What the decoded image may take, all levels and layers; one that would take more is likewise refused, with
    /// ImageReport::passesBound.
    uint64_t maxBytes = UINT64_MAX;
};

/// What a reader has to say about a file. Its caller does the logging.
struct ImageReport {
    enum class Severity : uint8_t { NOTICE, WARNING, DROP };

    struct Message {
        Severity severity;
        std::string text;
    };

    // Each of these returns "no image", so that a reader refuses a file in one line.

    template <typename... Args>
    std::nullopt_t Warn(std::string_view format, const Args&... args) {
        return Add(Severity::WARNING, Str::Format(format, args...));
    }

    /// Asks that whatever wanted the image be abandoned.
    template <typename... Args>
    std::nullopt_t Drop(std::string_view format, const Args&... args) {
        return Add(Severity::DROP, Str::Format(format, args...));
    }

    std::nullopt_t Add(Severity severity, std::string text);

    std::vector<Message> messages;
    /// The image would have taken more than ImageFile::maxBytes. It has no message: the caller knows whose bound it is.
    bool passesBound = false;
};

/// Every level of the result holds the bytes that its size calls for. A reader that gives no image reports why.
using ImageReader = std::optional<Image> (*)(const ImageFile& file, ImageReport& report);

/// A picture that breaks off in its rows is kept as far as it came.
std::optional<Image> LoadPNG(const ImageFile& file, ImageReport& report);
std::optional<Image> LoadJPG(const ImageFile& file, ImageReport& report);
std::optional<Image> LoadTGA(const ImageFile& file, ImageReport& report);
std::optional<Image> LoadWEBP(const ImageFile& file, ImageReport& report);
/// Of an uncompressed file, only the first level of the first layer is delivered, its bytes placed by the channel
/// masks.
std::optional<Image> LoadDDS(const ImageFile& file, ImageReport& report);
std::optional<Image> LoadKTX(const ImageFile& file, ImageReport& report);
/// Refuses every file, as the engine has no transcoder; see crn.h.
std::optional<Image> LoadCRN(const ImageFile& file, ImageReport& report);

struct ImageLoader {
    std::string_view extension;
    ImageReader read;
    /// Whether files of this format can come from the home path.
    bool readsHomePath = false;
};

/// In the order of preference.
inline constexpr ImageLoader imageLoaders[] = {
    {"webp", LoadWEBP, true}, {"png", LoadPNG, true}, {"tga", LoadTGA}, {"jpg", LoadJPG},
    {"jpeg", LoadJPG},        {"dds", LoadDDS},       {"crn", LoadCRN}, {"ktx", LoadKTX, true},
};

/// For readers: whether an image may have this size. If not, it warns about the file, which is of the named kind.
bool CheckImageSize(std::string_view kind, const ImageFile& file, uint32_t width, uint32_t height, ImageReport& report);

/// For readers, before they allocate an image of this many bytes (Image::BytesFor): whether the file may make that
/// much. If not, it sets ImageReport::passesBound.
bool CheckImageBytes(const ImageFile& file, uint64_t bytes, ImageReport& report);
