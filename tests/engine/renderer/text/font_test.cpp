/*
 * Registers fonts through a renderer host that serves a real monospaced font, broken files and a
 * prebuilt glyph file, then checks the glyphs, metrics, counts and log messages that come back.
 * Glyph lookups return references into the font and can bring in new pages of glyphs, so a test
 * registers the font first and then asks for characters. Ink closes the loop by reading a glyph's
 * page back from the GL texture.
 */
#include "engine/renderer/text/font.h"

#include <set>

#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/material/registry.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"
#include "support/temp_dir.h"

namespace {

using Testing::RendererHost;

constexpr std::string_view MONO = "fonts/mono.ttf";

// The font is read from the system's font directory, so the machine running the tests must have
// it. The metrics and ink shares expected below belong to this font and change with it.
Testing::PakFile MonoFile() {
    return {std::string(MONO), Testing::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")};
}

/// The share of a glyph's rectangle in its page that is covered.
float Ink(const glyphInfo_t& glyph) {
    // A page's image is registered under the name of its material, which makes the glyph's handle
    // enough to find the texels.
    const image_t& page = *R_RegisteredImage(RE_GetShaderNameFromHandle(glyph.glyph));
    std::vector<Rgba> pixels(page.width * page.height);
    GL_BindStorage(page);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // The exact comparisons that follow hold only if the rectangle's edges fall on whole texels.
    int left = static_cast<int>(glyph.s * page.width), top = static_cast<int>(glyph.t * page.height);
    EXPECT_EQ(glyph.s2 * page.width, left + glyph.imageWidth);
    EXPECT_EQ(glyph.t2 * page.height, top + glyph.imageHeight);
    float ink = 0;
    for (int y = top; y < top + glyph.imageHeight; y++) {
        for (int x = left; x < left + glyph.imageWidth; x++)
            ink += pixels.at(y * page.width + x).a / 255.0f;
    }
    // Coverage is averaged over the rectangle: 0 for an empty glyph, 1 for a fully opaque one.
    return ink / (glyph.imageWidth * glyph.imageHeight);
}

TEST(Font, GlyphsOfAnyChunkFillAsManyPagesAsTheyNeed) {
    RendererHost host({.files = {MonoFile()}});
    fontInfo_t& font = *RE_RegisterFont(MONO, 64);
    EXPECT_NEAR(font.lineHeight, 75, 1);
    EXPECT_NEAR(font.descender, -15, 1);

    std::set<int> pages;
    for (int c = '!'; c < 256; c++)
        pages.insert(RE_GlyphChar(font, c).glyph);
    EXPECT_GT(pages.size(), 1u);
    EXPECT_FALSE(pages.contains(0));

    // Code point 0x2588 is a full block. Its high byte is 0x25, or 37, the number in the page's
    // name.
    const glyphInfo_t& block = RE_Glyph(font, "\u2588");
    EXPECT_TRUE(std::string_view(block.shaderName).starts_with("fonts/mono_37_"));
    EXPECT_EQ(block.xSkip, 40);
    EXPECT_GT(Ink(block), 0.8f);
    EXPECT_EQ(Ink(RE_GlyphChar(font, ' ')), 0);
    EXPECT_NEAR(Ink(RE_GlyphChar(font, 0xFF)), 0.25f, 0.15f);

    // Addresses are compared, so all of these must share glyph 0's entry: a negative value, a
    // surrogate, characters the font lacks and a value past the end of Unicode.
    for (int absent : {-1, 0xD800, 0xFFFD, 0x4E00, 0x110000})
        EXPECT_EQ(&RE_GlyphChar(font, absent), &RE_GlyphChar(font, 0)) << absent;
    EXPECT_NE(RE_GlyphChar(font, 0).glyph, 0);
}

TEST(Font, RegistrationsAreCountedAndEndWithTheRenderer) {
    RendererHost host({.files = {MonoFile()}});
    // Size 0 gives the same font as size 12, whatever the case or extension of the name. Two
    // registrations and one release leave it usable, even for a character not asked for before.
    fontInfo_t* font = RE_RegisterFont(MONO, 0);
    EXPECT_EQ(RE_RegisterFont("FONTS/Mono.otf", 12), font);
    RE_UnregisterFont(font);
    EXPECT_NE(RE_GlyphChar(*font, 0x416).glyph, 0);

    // Sizes 13 to 27 add 15 fonts to the one of size 12. These 16 fill the table, so size 28 is
    // refused.
    for (int size = 13; size < 28; size++)
        EXPECT_TRUE(RE_RegisterFont(MONO, size));
    EXPECT_FALSE(RE_RegisterFont(MONO, 28));
    EXPECT_TRUE(host.Log().Contains("RE_RegisterFont: Too many fonts registered already."));

    RE_RegisterFont(MONO, 12);
    host.Restart();
    // A count of 1 shows that the registrations before the restart are gone.
    EXPECT_EQ(RE_RegisterFont(MONO, 12)->usage, 1);
}

TEST(Font, JunkAndAbsurdSizesDoNoHarm) {
    RendererHost host({.files = {MonoFile(), {"junk.ttf", "no font"}}});
    EXPECT_FALSE(RE_RegisterFont("junk.ttf", 12));
    EXPECT_TRUE(host.Log().Contains("unable to allocate new face"));
    EXPECT_FALSE(RE_RegisterFont("missing.ttf", 12));
    EXPECT_TRUE(host.Log().Contains("Unable to read font file missing.ttf"));

    for (int size : {3000, INT32_MAX}) {
        // Either outcome passes: no font at all, or a font whose glyph has no material.
        if (fontInfo_t* font = RE_RegisterFont(MONO, size)) {
            EXPECT_EQ(RE_GlyphChar(*font, 'W').glyph, 0);
        }
    }
}

TEST(Font, AGlyphFileNamesItsOwnMaterials) {
    // The stored handle 1234 means nothing to this renderer, so the glyph's material has to come
    // from its name.
    GlyphFile file{.glyphScale = 2};
    file.glyphs['A'] = {.height = 9, .xSkip = 7, .glyph = 1234, .shaderName = "fonts/page"};
    std::string bytes(AsText(BytesOf(file)));
    // The second file lacks the bytes that follow the structure in the first, and registering it
    // fails below.
    RendererHost host({.files = {{"fonts/fontImage_20.dat", bytes + "name"},
                                 {"fonts/short_20.dat", bytes},
                                 {"fonts/page.tga", std::string(AsText(Testing::MakeTga(8, 8, Rgba{})))}}});

    // No file is named after "any", so the shared fontImage file of that size serves it.
    fontInfo_t& font = *RE_RegisterFont("any", 20);
    EXPECT_EQ(font.height, 9);
    EXPECT_EQ(RE_GlyphChar(font, 'A').xSkip, 7);
    EXPECT_EQ(RE_GetShaderNameFromHandle(RE_GlyphChar(font, 'A').glyph), "fonts/page");
    EXPECT_EQ(RE_GlyphChar(font, 0x416).glyph, 0);
    EXPECT_NE(RE_RegisterFont("any", 20), &font);
    EXPECT_FALSE(RE_RegisterFont("short.ttf", 20));
}

} // namespace
