/*
 * Opens a font from memory through FreeType at one size, reports its line metrics and draws single
 * glyphs as 8-bit coverage. Open sets the size before it hands out the face, because the metrics
 * and Render depend on it. Each Render reuses the face's one glyph slot, but its result has pixels
 * of its own.
 */
#include "engine/renderer/text/outline_face.h"

#include FT_OUTLINE_H

#include "common/saturate.h"
#include "engine/core/log.h"

namespace {

/// FreeType measures in 64ths of a pixel.
constexpr FT_Pos PIXEL = 64;

/// At this resolution a point is a pixel.
constexpr FT_UInt DOTS_PER_INCH = 72;

/// The whole pixels in a length, rounded down.
int Pixels(FT_Pos length) {
    // The shift rounds down below zero too: -1 gives -1, where a division would give 0.
    return SaturateCast<int>(length >> 6);
}

std::optional<GlyphBitmap> R_RenderGlyph(FT_GlyphSlotRec& slot, int maxSize) {
    if (slot.format != FT_GLYPH_FORMAT_OUTLINE) {
        Log::Warn("Non-outline fonts are not supported");
        return std::nullopt;
    }

    // The outline's box, grown outwards to the next pixel on every side.
    const FT_Glyph_Metrics& metrics = slot.metrics;
    // An outline from 64 to 384, pixels 1 to 6, gets the box 0 to 7: even an edge on the grid
    // gains a pixel.
    int64_t left = Pixels(metrics.horiBearingX - 1);
    int64_t right = Pixels(metrics.horiBearingX + metrics.width + PIXEL);
    int64_t top = Pixels(metrics.horiBearingY + PIXEL);
    int64_t bottom = Pixels(metrics.horiBearingY - metrics.height - 1);
    // Rounded up to a multiple of 4, so 7 becomes 8. In 64 bits, saturated lengths cannot overflow
    // here.
    int64_t pitch = (right - left + 3) & ~3;
    // A space with zero metrics still passes, with a box 2 by 2 and a pitch of 4, and so keeps its
    // advance.
    if (pitch <= 0 || pitch > maxSize || top <= bottom || top - bottom > maxSize)
        return std::nullopt;

    GlyphBitmap bitmap{};
    glyphInfo_t& info = bitmap.info;
    info.height = info.imageHeight = static_cast<int>(top - bottom);
    info.pitch = info.imageWidth = static_cast<int>(pitch);
    info.top = static_cast<int>(top);
    // In 64ths of a pixel, unlike `top`.
    info.bottom = SaturateCast<int>(bottom * PIXEL);
    info.xSkip = Pixels(metrics.horiAdvance + PIXEL);
    bitmap.pixels.resize(info.pitch * info.height);

    FT_Bitmap target{
        .rows = static_cast<unsigned>(info.height),
        .width = static_cast<unsigned>(right - left),
        .pitch = info.pitch,
        .buffer = bitmap.pixels.data(),
        .num_grays = 256,
        .pixel_mode = FT_PIXEL_MODE_GRAY,
    };
    // Moves the box's lower left corner to the origin, where the bitmap begins. This changes the
    // slot's outline, which the next load replaces.
    FT_Outline_Translate(&slot.outline, -left * PIXEL, -bottom * PIXEL);
    FT_Outline_Get_Bitmap(slot.library, &slot.outline, &target);
    return bitmap;
}

} // namespace

Result<OutlineFace> OutlineFace::Open(FT_Library library, std::shared_ptr<const fontFile_t> file, int pointSize) {
    FT_Face face = nullptr;
    auto* data = reinterpret_cast<const FT_Byte*>(file->data.data());
    if (FT_New_Memory_Face(library, data, std::ssize(file->data), 0, &face) != 0)
        return Failure("FreeType2, unable to allocate new face.");

    // From here `result` owns the face, so the failure below frees it. FreeType reads the data in
    // place, hence the file is kept with it.
    OutlineFace result(std::move(file), face);
    if (FT_Set_Char_Size(face, pointSize * PIXEL, pointSize * PIXEL, DOTS_PER_INCH, DOTS_PER_INCH) != 0)
        return Failure("FreeType2, Unable to set face char size.");
    return result;
}

float OutlineFace::LineHeight() const {
    return static_cast<float>(face_->size->metrics.height) / PIXEL;
}

float OutlineFace::Descender() const {
    return static_cast<float>(face_->size->metrics.descender) / PIXEL;
}

// Font units times scale: a height of 2355 at scale 32768, which is 0.5, gives 1177.5 64ths or
// about 18.4 pixels.
double OutlineFace::ExactLineHeight() const {
    // The scale is in 16.16 fixed point.
    return face_->height * (static_cast<double>(face_->size->metrics.y_scale) / 65536) / PIXEL;
}

std::optional<GlyphBitmap> OutlineFace::Render(char32_t codePoint, int maxSize) {
    FT_UInt index = FT_Get_Char_Index(face_.get(), codePoint);
    // Index 0 is the font's missing-glyph symbol, reported as no glyph so that the caller can
    // choose a replacement.
    if (index == 0 || FT_Load_Glyph(face_.get(), index, FT_LOAD_DEFAULT) != 0)
        return std::nullopt;
    return R_RenderGlyph(*face_->glyph, maxSize);
}
