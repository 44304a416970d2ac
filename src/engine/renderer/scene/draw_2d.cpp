/*
 * Turns 2D drawing calls into commands on the list that R_CommandList returns. Calls that take a
 * material handle test tr.registered before they resolve it, and the rest leave that test to
 * Queue. Polygons also copy their vertices and indexes into the pools of R_FrameData, whose fill
 * counts, r_numPolyVerts and r_numPolyIndexes, move on only once the command has been accepted.
 * The clip region lives in tr and is applied here, before a picture is queued.
 */
#include "engine/renderer/scene/draw_2d.h"

#include <algorithm>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"

namespace {

// The result of Add is ignored, so a command that finds the list full is lost.
template <typename Command>
void Queue(const Command& command) {
    if (tr.registered)
        R_CommandList().Add(command);
}

/// Cuts one axis of a picture, with its texture coordinates, to the range from `low` to `high`. False if none is left.
bool ClipExtent(float& start, float& size, float& first, float& last, float low, float high) {
    // Taken before the left cut moves the start, so it stays the true right edge for the second
    // cut.
    const float end = start + size;
    // A picture of size 0 that passes this test lies strictly inside the range, so neither cut
    // below uses the division by its size.
    if (!(start < high && end > low))
        return false;

    // For a picture from 10 to 110 with coordinates 0 to 1, cut to 20 to 60, this is 0.01. The
    // left cut makes the first coordinate 0.1 and the right cut makes the last 0.5, which leaves
    // 40 pixels.
    const float texturePerPixel = (last - first) / size;
    if (start < low) {
        first += texturePerPixel * (low - start);
        size -= low - start;
        start = low;
    }
    if (end > high) {
        last -= texturePerPixel * (end - high);
        size = high - start;
    }
    return true;
}

bool Clip(StretchPicCommand& pic, const Vec4& region) {
    // A region without width or height means no clipping, not that everything is cut away.
    if (!(region.z > region.x && region.w > region.y))
        return true;
    return ClipExtent(pic.x, pic.w, pic.s1, pic.s2, region.x, region.z) &&
           ClipExtent(pic.y, pic.h, pic.t1, pic.t2, region.y, region.w);
}

// The strip may lie either way round. An image whose size on the GPU differs from its own is
// refused, since its texels would no longer match the table's entries.
bool IsGradingStrip(const image_t& image) {
    constexpr int LENGTH = COLOR_GRADE_SIZE * COLOR_GRADE_SIZE;
    const bool reduced = image.gpuWidth != image.width || image.gpuHeight != image.height;
    return !reduced && std::min(image.width, image.height) == COLOR_GRADE_SIZE &&
           std::max(image.width, image.height) == LENGTH;
}

/// The next `count` places of a pool of which `used` are taken; none if it has not that many.
template <typename T>
std::span<T> NextPlaces(std::span<T> pool, int used, size_t count) {
    // With 90 of 100 places taken, 10 fit and 11 do not. The subtraction is unsigned, so `used`
    // must never exceed the pool's size. A count of 0 also gives an empty span, which callers
    // treat as no room.
    return count <= pool.size() - used ? pool.subspan(used, count) : std::span<T>();
}

template <typename T>
void Fill(std::span<T> places, std::span<const T> values, int& used) {
    std::copy(values.begin(), values.end(), places.begin());
    used += static_cast<int>(values.size());
}

} // namespace

void RE_SetColor(const Color::Color& color) {
    Queue(SetColorCommand{Color::ToBytes(color)});
}

void RE_SetColorGrading(int slot, int hShader) {
    if (!tr.registered)
        return;
    const shader_t& material = *R_GetShaderByHandle(hShader);
    if (slot < 0 || slot >= COLOR_GRADE_TABLES || !glConfig2.colorGrading)
        return;
    if (material.defaultShader || material.stages.empty())
        return;

    // Only the first colour image of the first stage counts; later stages are not looked at.
    const image_t* image = material.stages[0].bundle[BUNDLE_COLOR].image[0];
    if (image && IsGradingStrip(*image))
        Queue(SetColorGradingCommand{image, slot});
}

void RE_SetClipRegion(std::optional<Vec4> region) {
    // No region is stored as zeros, which Clip reads as unclipped.
    tr.clipRegion = region.value_or(Vec4(0));
}

void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader) {
    StretchPicCommand pic{nullptr, x, y, w, h, s1, t1, s2, t2};
    // The material is looked up only if some of the picture is left after clipping.
    if (tr.registered && Clip(pic, tr.clipRegion)) {
        pic.shader = R_GetShaderByHandle(hShader);
        Queue(pic);
    }
}

void RE_RotatedPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                   float angle) {
    if (tr.registered)
        Queue(RotatedPicCommand{{R_GetShaderByHandle(hShader), x, y, w, h, s1, t1, s2, t2}, angle});
}

void RE_StretchPicGradient(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                           const Color::Color& gradientColor, int) {
    if (tr.registered) {
        Queue(GradientPicCommand{{R_GetShaderByHandle(hShader), x, y, w, h, s1, t1, s2, t2},
                                 Color::ToBytes(gradientColor)});
    }
}

void RE_2DPolyies(std::span<const polyVert_t> verts, int hShader) {
    if (!tr.registered || verts.size() < 3 || verts.size() >= SHADER_MAX_VERTEXES)
        return;

    const std::span places = NextPlaces(R_FrameData().polyVerts, r_numPolyVerts, verts.size());
    // Places are filled after Add succeeds, so a full list uses up no vertices.
    if (!places.empty() && R_CommandList().Add(Poly2dCommand{places, R_GetShaderByHandle(hShader)}))
        Fill(places, verts, r_numPolyVerts);
}

void RE_2DPolyiesIndexed(std::span<const polyVert_t> verts, std::span<const int> indexes, int translateX,
                         int translateY, int hShader) {
    if (!tr.registered || verts.size() >= SHADER_MAX_VERTEXES || indexes.size() >= SHADER_MAX_INDEXES)
        return;
    // Runs before the indexes are cut to whole triangles, so with 7 indexes a bad last one still
    // rejects the call, although only 6 would be drawn.
    if (std::any_of(indexes.begin(), indexes.end(), [&](int index) { return index < 0 || index >= std::ssize(verts); }))
        return;

    // A part of a triangle would shift all that follow it in the batch.
    indexes = indexes.first(indexes.size() / 3 * 3);
    const std::span vertPlaces = NextPlaces(R_FrameData().polyVerts, r_numPolyVerts, verts.size());
    const std::span indexPlaces = NextPlaces(R_FrameData().polyIndexes, r_numPolyIndexes, indexes.size());
    // Room in both pools is settled before either is written, so a failure leaves both counts
    // alone. Calls with no vertices or fewer than three indexes end here too.
    if (vertPlaces.empty() || indexPlaces.empty())
        return;

    const Poly2dIndexedCommand command{vertPlaces, indexPlaces, R_GetShaderByHandle(hShader), translateX, translateY};
    if (R_CommandList().Add(command)) {
        Fill(vertPlaces, verts, r_numPolyVerts);
        Fill(indexPlaces, indexes, r_numPolyIndexes);
    }
}

void RE_ScissorEnable(bool enable) {
    if (!enable)
        RE_ScissorSet(0, 0, glConfig.windowWidth, glConfig.windowHeight);
}

void RE_ScissorSet(int x, int y, int w, int h) {
    // Negative sizes become 0, because GL rejects a scissor with a negative width or height.
    Queue(ScissorSetCommand{x, y, std::max(w, 0), std::max(h, 0)});
}

void RE_SetMatrixTransform(const Mat4& matrix) {
    Queue(SetMatrixTransformCommand{matrix});
}

void RE_ResetMatrixTransform() {
    Queue(ResetMatrixTransformCommand{});
}
