/*
 * Compares and searches the pixels of a picture held in memory. IsNear, Count and Extent share one
 * measure of colour distance, and Extent and Save read through the bounds check of At. The stream
 * operators make colours and areas readable in test failures.
 */
#include "support/renderer/picture.h"

#include <fstream>

#include "engine/renderer/formats/image_writer.h"

namespace Testing {

namespace {

// The largest difference of a single channel: (10, 20, 30) and (12, 15, 30) are 5 apart.
int Distance(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const Rgb& color) {
    return stream << '(' << color.red << ", " << color.green << ", " << color.blue << ')';
}

std::ostream& operator<<(std::ostream& stream, const Area& area) {
    return stream << area.width << " x " << area.height << " at " << area.x << ", " << area.y;
}

testing::AssertionResult IsNear(const Rgb& actual, const Rgb& expected, int tolerance) {
    return testing::AssertionResult(Distance(actual, expected) <= tolerance) << actual << " against " << expected;
}

Rgb Picture::At(int x, int y) const {
    // A bad x would otherwise land in a neighbouring row. The -1 becomes a huge index, for which
    // at throws, as it does for a bad y.
    return pixels.at(x >= 0 && x < width ? y * width + x : -1);
}

int Picture::Count(const Rgb& color, int tolerance) const {
    int count = 0;
    for (const Rgb& pixel : pixels)
        count += Distance(pixel, color) <= tolerance;
    return count;
}

Area Picture::Extent(const Rgb& color, int tolerance) const {
    // The edges start inside out, so the first match sets them all. Any match makes right at least
    // 1, hence 0 means none.
    int left = width, top = height, right = 0, bottom = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (Distance(At(x, y), color) > tolerance)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            // Rows only go up, so the latest match is the lowest bound needed; like right, it lies
            // one past the match.
            bottom = y + 1;
        }
    }
    return right == 0 ? Area{} : Area{left, top, right - left, bottom - top};
}

void Picture::Save(const std::string& path) const {
    Bytes rgb;
    // Rows are written from the last to row 0, the reverse of their order in pixels.
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            const Rgb pixel = At(x, y);
            rgb.insert(rgb.end(), {std::byte(pixel.red), std::byte(pixel.green), std::byte(pixel.blue)});
        }
    }
    std::ofstream(path, std::ios::binary) << AsText(*WritePNG({rgb, width, height}));
}

} // namespace Testing
