/*
 * Paints small pictures texel by texel in memory and uploads them as built-in images, leaving the
 * results in trImages. A texel function gives the colour at one position, Paint runs it over a
 * whole picture, and the Create helpers pass the pixels on with their filter and wrap mode.
 * R_CreateBuiltinImages drives this and needs glConfig2 and the fog table of trTables to be filled
 * beforehand, since they decide which images are made and how fog fades.
 */
#include "engine/renderer/image/builtin.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "engine/renderer/formats/pixels.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/function_tables.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/tr_images.h"

namespace {

constexpr int SOLID_SIZE = 8;
constexpr int PATTERN_SIZE = 128;
constexpr int CUBE_SIZE = 32;
constexpr int FOG_WIDTH = 256;
constexpr int FOG_HEIGHT = 32;

constexpr Rgba WHITE = {255, 255, 255, 255};
constexpr Rgba FLAT_NORMAL = {128, 128, 255, 255};

// IMGFLAG_NO_PICMIP is always set, so r_picMip and the dimension limits leave these sizes alone;
// `bits` can only add to it.
imageParams_t Params(imageFilter_t filter, wrapTypeEnum_t wrap, int bits = 0) {
    return {IMGFLAG_NO_PICMIP | bits, filter, wrap};
}

/// Asks `texel(x, y)` for every pixel, row by row.
Image Paint(int width, int height, auto texel) {
    Image image(PixelFormat::RGBA8, width, height);
    Rgba* next = AsPixels(image.Data()).data();
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            *next++ = texel(x, y);
    }
    return image;
}

Image Solid(int side, Rgba color) {
    return Paint(side, side, [color](int, int) { return color; });
}

image_t* Create(std::string_view name, const Image& picture, const imageParams_t& params) {
    return R_CreateImage(name, picture.Data(), picture.width, picture.height, params);
}

image_t* CreateSolid(std::string_view name, Rgba color, int bits = 0) {
    return Create(name, Solid(SOLID_SIZE, color), Params(FILTER_LINEAR, WRAP_REPEAT, bits));
}

image_t* CreateSolidCube(std::string_view name, Rgba color) {
    const Image face = Solid(CUBE_SIZE, color);
    // All six spans view the pixels of the one face, which therefore has to outlive the upload
    // call.
    std::vector<ByteSpan> faces(CUBE_FACES, face.Data());
    return R_CreateCubeImage(name, faces, CUBE_SIZE, CUBE_SIZE, Params(FILTER_LINEAR, WRAP_EDGE_CLAMP));
}

/// A dark square in a white frame, which shows how a surface is mapped.
Rgba DefaultTexel(int x, int y) {
    bool onRim = std::min(x, y) == 0 || std::max(x, y) == PATTERN_SIZE - 1;
    return onRim ? WHITE : Rgba{32, 32, 32, 32};
}

/// Falls off with the square of the distance from the middle columns.
Rgba QuadraticTexel(int x, int) {
    constexpr double halfTexel = 1.0 / PATTERN_SIZE;
    double distance = std::abs((x + 0.5) / (PATTERN_SIZE / 2) - 1);
    // With u as the distance less half a texel, this equals (1 - u) squared. Column 63 has u = 0
    // and gets 255, column 32 has u = 0.484 and gets 67, and column 0 ends at 0.
    double falloff = (distance - halfTexel) * (distance - 2 - halfTexel) + 1;
    auto value = static_cast<uint8_t>(std::clamp(255 * falloff, 0.0, 255.0));
    return {value, value, value, value};
}

Rgba RandomNormalTexel(int, int) {
    constexpr int RANDOM_MASK = 0x7FFF;
    // One random number sets both the angle around Z and the height, so Z is never negative and
    // each texel costs one call of rand.
    float random = static_cast<float>(std::rand() & RANDOM_MASK) / RANDOM_MASK;
    float angle = 2 * std::numbers::pi_v<float> * random;
    // Cosine and sine already form a unit vector, so the length depends on `random` alone.
    // Dividing by it keeps each component within -1 to 1, which encodes to 1 to 255 with zero at
    // 128.
    float length = std::hypot(1.0f, random);
    auto encode = [length](float component) { return static_cast<uint8_t>(127 * component / length + 128); };
    return {encode(std::cos(angle)), encode(std::sin(angle)), encode(random), 255};
}

/// The opacity of fog by the distance travelled (x) and the depth below its surface (y).
Rgba FogTexel(int x, int y) {
    // The first eighth of the distances takes the fog from clear to opaque.
    constexpr float DISTANCE_SCALE = 8;
    constexpr float row = 1.0f / FOG_HEIGHT;
    float depth = (y + 0.5f) * row;
    // Leaves out one row at either end: row 0 clamps to 0, so it has no density at any distance,
    // and row 31 clamps to 1.
    float submerged = std::clamp((depth - row) / (1 - 2 * row), 0.0f, 1.0f);
    // At full depth the density reaches 1 at column 32 of 256. The upper bound also keeps the
    // table index below within FOG_TABLE_SIZE - 1.
    float density = std::min(static_cast<float>(x) / FOG_WIDTH * submerged * DISTANCE_SCALE, 1.0f);
    float opacity = trTables.fogTable[static_cast<size_t>(density * (FOG_TABLE_SIZE - 1))];
    return {255, 255, 255, static_cast<uint8_t>(255 * opacity)};
}

/// Tables that map each colour to itself; `row` counts through all slices.
Rgba ColorGradeTexel(int x, int row) {
    auto level = [](int i) { return static_cast<uint8_t>(i % COLOR_GRADE_SIZE * 255 / (COLOR_GRADE_SIZE - 1)); };
    return {level(x), level(row), level(row / COLOR_GRADE_SIZE), 255};
}

/// Fog is opaque white beyond the ends of its ramp.
image_t* CreateFog() {
    image_t* image = Create("_fog", Paint(FOG_WIDTH, FOG_HEIGHT, FogTexel), Params(FILTER_DEFAULT, WRAP_CLAMP));
    constexpr float white[] = {1, 1, 1, 1};
    // The parameter goes to whatever texture is bound. GL_Bind could bind the black image instead
    // under r_nobind, and the colour would land there.
    GL_BindStorage(*image);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
    return image;
}

image_t* CreateColorGrade() {
    constexpr int depth = COLOR_GRADE_SIZE * COLOR_GRADE_TABLES;
    // The slices are painted below one another as a single tall picture, which is the order in
    // which the volume's data are read.
    const Image slices = Paint(COLOR_GRADE_SIZE, COLOR_GRADE_SIZE * depth, ColorGradeTexel);
    return R_Create3DImage("_colorGrade", slices.Data(), COLOR_GRADE_SIZE, COLOR_GRADE_SIZE, depth,
                           Params(FILTER_LINEAR, WRAP_EDGE_CLAMP, IMGFLAG_DATA_TABLE));
}

} // namespace

void R_CreateBuiltinImages() {
    auto pattern = [](auto texel) { return Paint(PATTERN_SIZE, PATTERN_SIZE, texel); };

    // Made first, because binding a null image falls back on this one.
    trImages.defaultImage = Create("_default", pattern(DefaultTexel), Params(FILTER_DEFAULT, WRAP_REPEAT));
    trImages.whiteImage = CreateSolid("_white", WHITE);
    trImages.blackImage = CreateSolid("_black", {0, 0, 0, 0});
    trImages.redImage = CreateSolid("_red", {255, 0, 0, 255});
    trImages.greenImage = CreateSolid("_green", {0, 255, 0, 255});
    trImages.blueImage = CreateSolid("_blue", {0, 0, 255, 255});
    trImages.flatImage = CreateSolid("_flat", FLAT_NORMAL, IMGFLAG_NORMAL_MAP);
    for (image_t*& image : trImages.cinematicImage)
        image = Create("_cinematic", Solid(1, FLAT_NORMAL), Params(FILTER_LINEAR, WRAP_CLAMP));
    trImages.quadraticImage = Create("_quadratic", pattern(QuadraticTexel), Params(FILTER_LINEAR, WRAP_CLAMP));
    trImages.randomNormalsImage =
        Create("_randomNormals", pattern(RandomNormalTexel), Params(FILTER_DEFAULT, WRAP_REPEAT));
    trImages.fogImage = CreateFog();
    trImages.noFalloffImage = Create("_noFalloff", Solid(SOLID_SIZE, WHITE), Params(FILTER_DEFAULT, WRAP_EDGE_CLAMP));
    R_CreateTargetImages();
    trImages.blackCubeImage = CreateSolidCube("_blackCube", {0, 0, 0, 255});
    trImages.whiteCubeImage = CreateSolidCube("_whiteCube", WHITE);
    if (glConfig2.colorGrading)
        trImages.colorGradeImage = CreateColorGrade();
    // Without 3D textures the pointer is not set here. Otherwise one texel of zeroes stands for a
    // missing light grid.
    if (glConfig2.max3DTextureSize > 0) {
        constexpr std::array<uint8_t, 4> black{};
        trImages.noLightGridImage =
            R_Create3DImage("_noLightGrid", std::as_bytes(std::span(black)), 1, 1, 1,
                            Params(FILTER_DEFAULT, WRAP_EDGE_CLAMP, IMGFLAG_NO_PICMIP | IMGFLAG_DATA_TABLE));
    }
}
