/*
 * Draws one view of maps/yard.bsp under different renderer settings and holds each picture against
 * one stored reference. DrawCourt starts a host for each picture, Shrink reduces the picture to
 * block means, and DifferenceFromReference turns those and the stored file into a single mean
 * difference, which each test limits. The tests share the one file, so rewriting it changes what
 * all of them expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "support/own_process.h"
#include "support/renderer/renderer_host.h"
#include "support/temp_dir.h"

namespace {

using Testing::CourtView;
using Testing::Picture;
using Testing::RendererHost;

Picture DrawCourt(const RendererHost::Options& options) {
    RendererHost host(options);
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    return host.DrawFrame([&] { host.re.RenderScene(CourtView()); });
}

// Another value changes the size of the shrunk picture, so the reference must then be rewritten.
constexpr int BLOCK = 4;

/// The means of blocks of pixels, as a binary PPM: what stays of a picture whatever the driver's rounding.
std::string Shrink(const Picture& picture) {
    const int width = picture.width / BLOCK, height = picture.height / BLOCK;
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int sum[3] = {};
            for (int i = 0; i < BLOCK * BLOCK; i++) {
                // i walks the block row by row: i = 6 is column 2 of row 1.
                const Testing::Rgb pixel = picture.At(x * BLOCK + i % BLOCK, y * BLOCK + i / BLOCK);
                sum[0] += pixel.red, sum[1] += pixel.green, sum[2] += pixel.blue;
            }
            for (int channel : sum)
                ppm.push_back(static_cast<char>(channel / (BLOCK * BLOCK)));
        }
    }
    return ppm;
}

const std::string REFERENCE = "tests/engine/renderer/backend/data/court.ppm";

/// The mean difference of the channels from the reference, 0 to 255. UPDATE_PICTURES=1 rewrites the reference.
double DifferenceFromReference(const Picture& picture) {
    const std::string shrunk = Shrink(picture);
    // The temporary stream closes at the end of its statement, before the file is read back below.
    if (const char* update = std::getenv("UPDATE_PICTURES"); update && std::string(update) == "1")
        std::ofstream(Testing::SourcePath(REFERENCE), std::ios::binary) << shrunk;
    const std::string reference = Testing::ReadFile(Testing::SourcePath(REFERENCE));
    // Keeps the loop from reading past a shorter reference; 255 is the largest possible mean, so
    // it fails every limit here.
    if (reference.size() != shrunk.size())
        return 255;
    // The pixels are the last three bytes per block, so the rest is header: 15 bytes for 160 x 120
    // blocks.
    const size_t header = shrunk.size() - 3 * (picture.width / BLOCK) * (picture.height / BLOCK);
    double sum = 0;
    // Without the casts a signed char would make 255 and 0 differ by 1.
    for (size_t i = header; i < shrunk.size(); i++)
        sum += std::abs(static_cast<uint8_t>(shrunk[i]) - static_cast<uint8_t>(reference[i]));
    return sum / static_cast<double>(shrunk.size() - header);
}

TEST(CourtPicture, MatchesItsReference) {
    EXPECT_LT(DifferenceFromReference(DrawCourt({})), 2);
}

TEST(CourtPicture, IsTheSameWithARenderThread) {
    EXPECT_LT(DifferenceFromReference(DrawCourt({.settings = {{"r_smp", "1"}}})), 2);
}

TEST(CourtPicture, IsTheSameDrawnFromTheCPU) {
    const RendererHost::Settings copied = {
        {"r_vboFaces", "0"}, {"r_vboCurves", "0"}, {"r_vboTriangles", "0"}, {"r_mergeLeafSurfaces", "0"}};
    EXPECT_LT(DifferenceFromReference(DrawCourt({.settings = copied})), 2);
}

// Without the newer programs' features the light and the shapes stay.
TEST(CourtPicture, IsMuchTheSameUnderAnOldDriver) {
    Testing::InOwnProcess([] {
        const Picture old =
            DrawCourt({.environment = {{"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}}});
        EXPECT_LT(DifferenceFromReference(old), 12);
    });
}

} // namespace
