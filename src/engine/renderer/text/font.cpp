/*
 * Keeps a fixed table of fonts, in which an outline font asked for again at the same size is
 * shared and counted. Loading tries a glyph file first and then the outline font, whose glyphs are
 * rendered a chunk at a time when a lookup first needs them. Lookups that find nothing end at code
 * point 0. R_InitFreeType has to run before an outline font can load.
 */
#include "engine/renderer/text/font.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"
#include "common/text.h"
#include "common/utf8.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/text/glyph_atlas.h"
#include "engine/renderer/text/outline_face.h"

namespace {

constexpr int MAX_FONTS = 16;
constexpr int DEFAULT_POINT_SIZE = 12;
constexpr size_t MAX_FONT_NAME = 64;
constexpr int CHUNK_SIZE = std::tuple_size_v<GlyphChunk>;

/// An outline font's `height` and `glyphScale` refer to this size.
constexpr float REFERENCE_SIZE = 64;

// Null until R_InitFreeType succeeds, and then only glyph files load. It stands before
// `registeredFont` so that at exit it is destroyed after the faces held there.
std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> ftLibrary(nullptr, FT_Done_FreeType);

/// A slot is free while its usage is 0.
std::array<fontInfo_t, MAX_FONTS> registeredFont;

std::optional<fontInfo_t> LoadGlyphFont(std::string_view path, std::string_view baseName, int pointSize) {
    Result<GlyphFile> file = ReadGlyphFile(AsBytes(FS_ReadFile(path).value_or("")));
    if (!file)
        return std::nullopt;

    fontInfo_t font{.name = Str::Format("%s#%d", baseName, pointSize), .glyphScale = file->glyphScale};
    for (glyphInfo_t& glyph : file->glyphs) {
        glyph.glyph = RE_RegisterShader(glyph.shaderName, REGISTER_NO_PICMIP);
        font.height = std::max(font.height, glyph.height);
    }
    font.lineHeight = static_cast<float>(font.height);
    // A glyph file covers code points 0 to 255 only. As `face` stays null, FindGlyph renders no
    // further chunk for it.
    font.glyphBlock[0] = std::make_unique<GlyphChunk>(file->glyphs);
    return font;
}

/// The file as another size of the font already has it, or else freshly read. Null if it is missing or empty.
std::shared_ptr<const fontFile_t> FontFile(std::string_view name) {
    for (const fontInfo_t& font : registeredFont) {
        // Sizes share the file through the shared pointer, so unregistering one leaves the data to
        // the others.
        if (font.face && Str::IsIEqual(font.face->File()->name, name))
            return font.face->File();
    }
    fontFile_t file{std::string(name), FS_ReadFile(name).value_or("")};
    return file.data.empty() ? nullptr : std::make_shared<fontFile_t>(std::move(file));
}

Result<fontInfo_t> LoadOutlineFont(std::string_view name, std::string_view baseName, int pointSize) {
    if (!ftLibrary)
        return Failure("FreeType not initialized.");
    std::shared_ptr<const fontFile_t> file = FontFile(name);
    if (!file)
        return Failure("Unable to read font file %s", name);
    Result<OutlineFace> face = OutlineFace::Open(ftLibrary.get(), file, pointSize);
    if (!face)
        return face.Error();

    float glyphScale = REFERENCE_SIZE / pointSize;
    // Initialisers run in the order written, so `face` must stay last: it moves away what the
    // others read. At size 16 the scale is 4, and an exact line height of 18.4 pixels gives a
    // `height` of 74.
    return fontInfo_t{
        .name = std::string(baseName),
        .height = SaturateCast<int>(std::ceil(face->ExactLineHeight() * glyphScale)),
        .glyphScale = glyphScale,
        .lineHeight = face->LineHeight(),
        .descender = face->Descender(),
        .face = std::make_shared<OutlineFace>(*std::move(face)),
    };
}

Result<fontInfo_t> LoadFont(std::string_view name, std::string_view baseName, int pointSize) {
    // The names are equal when there was no extension to cut: at size 16 "foo" looks for
    // fonts/fontImage_16.dat, but "foo.ttf" for fonts/foo_16.dat.
    std::string glyphFile = Str::Format("fonts/%s_%i.dat", baseName == name ? "fontImage" : baseName, pointSize);
    if (std::optional<fontInfo_t> font = LoadGlyphFont(glyphFile, baseName, pointSize))
        return std::move(*font);
    return LoadOutlineFont(name, baseName, pointSize);
}

/// Renders its chunk on first use. The handle is 0 if the font has no such glyph.
const glyphInfo_t& FindGlyph(fontInfo_t& font, int codePoint) {
    static constexpr glyphInfo_t NO_GLYPH{};
    // Code point 8364 is entry 172 of chunk 32. The entry is made before rendering and stays null
    // if the chunk has no glyph, so that it is not rendered again at each lookup. A negative code
    // point would index before the chunk; RE_GlyphChar filters those out.
    auto [entry, isNew] = font.glyphBlock.try_emplace(codePoint / CHUNK_SIZE);
    if (isNew && font.face)
        entry->second = RE_RenderChunk(font, entry->first);
    return entry->second ? (*entry->second)[codePoint % CHUNK_SIZE] : NO_GLYPH;
}

} // namespace

void R_InitFreeType() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        Log::Warn("R_InitFreeType: Unable to initialize FreeType.");
    ftLibrary.reset(library);
}

void R_DoneFreeType() {
    // Faces must go before the library that they were opened with.
    registeredFont = {};
    ftLibrary.reset();
}

fontInfo_t* RE_RegisterFont(std::string_view name, int pointSize) {
    if (pointSize <= 0)
        pointSize = DEFAULT_POINT_SIZE;
    GLimp_AwaitRenderThread();

    // Without a dot, find gives npos and the limit of 63 characters applies.
    std::string_view baseName = name.substr(0, std::min(name.find('.'), MAX_FONT_NAME - 1));
    fontInfo_t* slot = nullptr;
    for (fontInfo_t& font : registeredFont) {
        if (font.pointSize == pointSize && Str::IsIEqual(font.name, baseName)) {
            font.usage++;
            return &font;
        }
        // The search goes on after a free slot is found, as the font itself may be in a later one.
        // A free slot cannot match, its point size being 0.
        if (!slot && font.usage == 0)
            slot = &font;
    }

    Result<fontInfo_t> font =
        slot ? LoadFont(name, baseName, pointSize) : Failure("Too many fonts registered already.");
    if (!font) {
        Log::Warn("RE_RegisterFont: %s", font.Error().message);
        return nullptr;
    }
    *slot = *std::move(font);
    slot->pointSize = pointSize;
    slot->usage = 1;
    // Renders an outline font's first chunk now, which holds the replacement glyph that
    // RE_GlyphChar falls back on.
    FindGlyph(*slot, 0);
    return slot;
}

void RE_UnregisterFont(fontInfo_t* font) {
    for (fontInfo_t& slot : registeredFont) {
        // The usage test keeps free slots from being counted below 0 when `font` is null. The last
        // release empties the slot, which a later font may then take, so a kept pointer no longer
        // means this font.
        if ((!font || font == &slot) && slot.usage > 0 && --slot.usage == 0)
            slot = {};
    }
}

const glyphInfo_t& RE_GlyphChar(fontInfo_t& font, int codePoint) {
    bool isCharacter = codePoint >= 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    // Entry 0 of an outline font already shows U+FFFD; looking it up by its own number would
    // render chunk 255 for it.
    if (isCharacter && codePoint != REPLACEMENT_CHARACTER) {
        if (const glyphInfo_t& glyph = FindGlyph(font, codePoint); glyph.glyph != 0)
            return glyph;
    }
    // Its handle may be 0 too, if the font has no replacement glyph.
    return FindGlyph(font, 0);
}

const glyphInfo_t& RE_Glyph(fontInfo_t& font, std::string_view text) {
    return RE_GlyphChar(font, G_UTF8_CodePoint(text));
}
