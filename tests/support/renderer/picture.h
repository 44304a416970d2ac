#pragma once

#include <gtest/gtest.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace Testing {

struct Rgb {
    bool operator==(const Rgb&) const = default;

    int red = 0;
    int green = 0;
    int blue = 0;
};

std::ostream& operator<<(std::ostream& stream, const Rgb& color);

/// Whether no channel differs by more than the tolerance: `EXPECT_TRUE(IsNear(picture.At(4, 4), {128, 0, 0}))`.
testing::AssertionResult IsNear(const Rgb& actual, const Rgb& expected, int tolerance = 2);

/// Pixels from the top left.
struct Area {
    bool operator==(const Area&) const = default;

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::ostream& operator<<(std::ostream& stream, const Area& area);

/// What a window showed.
struct Picture {
    bool operator==(const Picture&) const = default;

    /// Counted from the top left. Throws outside the picture.
    Rgb At(int x, int y) const;

    /// The number of pixels that are near a colour.
    int Count(const Rgb& color, int tolerance = 2) const;

    /// The smallest area around them; all zero if there are none.
    Area Extent(const Rgb& color, int tolerance = 2) const;

    /// Writes a PNG to a path of the host, to be looked at.
    void Save(const std::string& path) const;

    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; ///< Row after row from the top.
};

} // namespace Testing
