/*
 * Collects the messages of the image readers and holds the size and memory checks that they share.
 */
#include "engine/renderer/formats/image_reader.h"

std::nullopt_t ImageReport::Add(Severity severity, std::string text) {
    messages.push_back({severity, std::move(text)});
    return std::nullopt;
}

bool CheckImageSize(std::string_view kind, const ImageFile& file, uint32_t width, uint32_t height,
                    ImageReport& report) {
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32.
    uint64_t pixels = uint64_t{width} * height;
    if (pixels > 0 && pixels <= file.maxPixels && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE)
        return true;
    report.Warn("%s image '%s' has an unsupported size of %u×%u", kind, file.name, width, height);
    return false;
}

bool CheckImageBytes(const ImageFile& file, uint64_t bytes, ImageReport& report) {
    // Each call sets the flag anew, so the latest check counts.
    report.passesBound = bytes > file.maxBytes;
    return !report.passesBound;
}
