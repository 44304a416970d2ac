#include "engine/renderer/text/glyph_atlas.h"

#include <algorithm>

#include "common/color.h"
#include "common/text.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/text/outline_face.h"

namespace {

constexpr int PAGE_SIZE = 512;

/// A glyph with the gap after it ends before this column and row.
constexpr int PAGE_LIMIT = PAGE_SIZE - 1;
constexpr int MAX_GLYPH_SIZE = PAGE_LIMIT - 2;

/// One page of an atlas, filled row by row.
class Page {
public:
    explicit Page(int rowHeight) : rowPitch_(rowHeight + 1) {}

    /// Copies the bitmap in and fills its record, unless the page is full.
    bool Place(const GlyphBitmap& bitmap, glyphInfo_t& glyph) {
        const int width = bitmap.info.pitch, height = bitmap.info.height;
        if (x_ + width + 1 >= PAGE_LIMIT) {
            x_ = 0;
            y_ += rowPitch_;
        }
        if (y_ + rowPitch_ >= PAGE_LIMIT)
            return false;

        for (int row = 0; row < height; row++)
            std::copy_n(&bitmap.pixels[row * width], width, &coverage_[(y_ + row) * PAGE_SIZE + x_]);
        glyph = bitmap.info;
        placed_.push_back({&glyph, x_, y_});
        x_ += width + 1;
        return true;
    }

    /// Makes the page a material, only as high as it need be, and points its glyphs at it.
    void Store(const std::string& name) {
        int height = PAGE_SIZE;
        while (y_ + rowPitch_ < height / 2 - 1)
            height /= 2;

        GLimp_AwaitRenderThread();
        image_t* image = R_RegisteredImage(name);
        if (!image) {
            constexpr imageParams_t PARAMS{IMGFLAG_NO_PICMIP | IMGFLAG_RGBA8, FILTER_LINEAR, WRAP_EDGE_CLAMP};
            std::vector<Color::Color32Bit> pixels = Pixels(height);
            image = R_CreateImage(name, std::as_bytes(std::span(pixels)), PAGE_SIZE, height, PARAMS);
        }
        int handle = RE_RegisterShaderFromImage(name, image);

        for (auto [glyph, x, y] : placed_) {
            glyph->s = static_cast<float>(x) / PAGE_SIZE;
            glyph->t = static_cast<float>(y) / height;
            glyph->s2 = static_cast<float>(x + glyph->imageWidth) / PAGE_SIZE;
            glyph->t2 = static_cast<float>(y + glyph->imageHeight) / height;
            glyph->glyph = handle;
            G_strncpyz(glyph->shaderName, name);
        }
    }

private:
    struct Placed {
        glyphInfo_t* glyph;
        int x, y;
    };

    /// White, with the coverage as alpha, stretched so that the densest pixel is opaque.
    std::vector<Color::Color32Bit> Pixels(int height) const {
        float scale = 255.0f / std::max<int>(*std::max_element(coverage_.begin(), coverage_.end()), 1);
        std::vector<Color::Color32Bit> pixels;
        for (uint8_t coverage : std::span(coverage_).first(PAGE_SIZE * height))
            pixels.push_back({255, 255, 255, static_cast<uint8_t>(coverage * scale)});
        return pixels;
    }

    int rowPitch_;
    int x_ = 0, y_ = 0;
    std::vector<uint8_t> coverage_ = std::vector<uint8_t>(PAGE_SIZE * PAGE_SIZE);
    std::vector<Placed> placed_;
};

/// It is the font's name that gives way when this gets too long, as the numbers are what tells pages apart.
std::string PageName(const fontInfo_t& font, int chunk, int page) {
    std::string numbers = Str::Format("_%i_%i_%i.png", chunk, page, font.pointSize);
    return font.name.substr(0, MAX_IMAGE_NAME - 1 - numbers.size()) + numbers;
}

} // namespace

std::unique_ptr<GlyphChunk> RE_RenderChunk(const fontInfo_t& font, int chunk) {
    auto glyphs = std::make_unique<GlyphChunk>();

    std::map<size_t, GlyphBitmap> bitmaps;
    int rowHeight = 0;
    for (size_t i = 0; i < glyphs->size(); i++) {
        auto codePoint = static_cast<char32_t>(chunk * glyphs->size() + i);
        if (auto bitmap = font.face->Render(codePoint == 0 ? REPLACEMENT_CHARACTER : codePoint, MAX_GLYPH_SIZE)) {
            rowHeight = std::max(rowHeight, bitmap->info.height);
            bitmaps[i] = std::move(*bitmap);
        }
    }
    if (bitmaps.empty())
        return nullptr;

    Page page(rowHeight);
    int pageNumber = 0;
    for (const auto& [i, bitmap] : bitmaps) {
        while (!page.Place(bitmap, (*glyphs)[i])) {
            page.Store(PageName(font, chunk, pageNumber++));
            page = Page(rowHeight);
        }
    }
    page.Store(PageName(font, chunk, pageNumber));
    return glyphs;
}
