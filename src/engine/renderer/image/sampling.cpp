/*
 * Sets how textures are filtered and wrapped. R_SetImageSampling applies both to one image, while
 * GL_TextureMode changes the filters shared by images with FILTER_DEFAULT and brings the existing
 * ones up to date. The settings go through glTexParameter, which acts on the texture bound to the
 * image's target, so the image has to be bound first. Unknown filter and wrap values are warned
 * about and replaced by linear filtering and repetition.
 */
#include "engine/renderer/image/sampling.h"

#include <array>
#include <optional>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/registry.h"

namespace {

struct Filters {
    GLint minification;
    GLint magnification;
};

// Magnification has no mip-mapped variants in GL, so the second filter follows the part of the
// name that stands before MIPMAP.
constexpr std::pair<std::string_view, Filters> TEXTURE_MODES[] = {
    {"GL_NEAREST", {GL_NEAREST, GL_NEAREST}},
    {"GL_LINEAR", {GL_LINEAR, GL_LINEAR}},
    {"GL_NEAREST_MIPMAP_NEAREST", {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST}},
    {"GL_LINEAR_MIPMAP_NEAREST", {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR}},
    {"GL_NEAREST_MIPMAP_LINEAR", {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST}},
    {"GL_LINEAR_MIPMAP_LINEAR", {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}},
};

using BorderColor = std::array<float, 4>;

constexpr BorderColor oneClampBorder = {1, 1, 1, 1};
// Black, but opaque; alphaZeroClampBorder is the transparent one.
constexpr BorderColor zeroClampBorder = {0, 0, 0, 1};
constexpr BorderColor alphaZeroClampBorder = {0, 0, 0, 0};

struct Wrap {
    GLint mode;
    std::optional<BorderColor> border = std::nullopt;
};

/// By wrapTypeEnum_t.
constexpr Wrap WRAPS[] = {
    {GL_REPEAT},
    {GL_CLAMP_TO_EDGE},
    {GL_CLAMP_TO_EDGE},
    {GL_CLAMP_TO_BORDER, oneClampBorder},
    {GL_CLAMP_TO_BORDER, zeroClampBorder},
    {GL_CLAMP_TO_BORDER, alphaZeroClampBorder},
};

/// The filters of mip-mapped images, as GL_TextureMode last set them.
GLint gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
GLint gl_filter_max = GL_LINEAR;

Filters FiltersOf(const image_t& image) {
    switch (image.filter) {
    case FILTER_DEFAULT: return {gl_filter_min, gl_filter_max};
    case FILTER_LINEAR: return {GL_LINEAR, GL_LINEAR};
    case FILTER_NEAREST: return {GL_NEAREST, GL_NEAREST};
    }
    Log::Warn("unknown filter type for image '%s'", image.name);
    return {GL_LINEAR, GL_LINEAR};
}

void SetFilters(const image_t& image) {
    Filters filters = FiltersOf(image);
    glTexParameteri(image.type, GL_TEXTURE_MIN_FILTER, filters.minification);
    glTexParameteri(image.type, GL_TEXTURE_MAG_FILTER, filters.magnification);
    // Switched off, the level is 0, which GL refuses.
    if (image.filter == FILTER_DEFAULT && glConfig2.textureAnisotropyAvailable && glConfig2.textureAnisotropy >= 1)
        glTexParameterf(image.type, GL_TEXTURE_MAX_ANISOTROPY_EXT, glConfig2.textureAnisotropy);
}

const Wrap& WrapOf(const image_t& image, wrapTypeEnum_t kind, std::string_view axisText) {
    // A negative value becomes huge in the cast and is caught here as well.
    if (static_cast<size_t>(kind) < std::size(WRAPS))
        return WRAPS[kind];
    Log::Warn("unknown wrap type for image '%s'%s", image.name, axisText);
    return WRAPS[WRAP_REPEAT];
}

void SetWrap(const image_t& image, GLenum axis, const Wrap& wrap) {
    glTexParameteri(image.type, axis, wrap.mode);
    if (wrap.border)
        glTexParameterfv(image.type, GL_TEXTURE_BORDER_COLOR, wrap.border->data());
}

void SetWraps(const image_t& image) {
    // With equal kinds one lookup serves both axes, so an unknown kind is warned about once.
    bool same = image.wrapType.s == image.wrapType.t;
    const Wrap& s = WrapOf(image, image.wrapType.s, same ? "" : " axis S");
    const Wrap& t = same ? s : WrapOf(image, image.wrapType.t, " axis T");
    // A texture has only one border colour.
    if (!same && s.border && t.border)
        Log::Warn("mismatched wrap types for image '%s'", image.name);
    // T comes after S, so its border colour is the one that stays when both axes have one.
    SetWrap(image, GL_TEXTURE_WRAP_S, s);
    SetWrap(image, GL_TEXTURE_WRAP_T, t);
    // The third axis has no setting of its own and follows T.
    if (image.type == GL_TEXTURE_3D)
        SetWrap(image, GL_TEXTURE_WRAP_R, t);
}

} // namespace

void GL_TextureMode(std::string_view modeName) {
    auto mode = std::find_if(std::begin(TEXTURE_MODES), std::end(TEXTURE_MODES),
                             [&](const auto& row) { return Str::IsIEqual(row.first, modeName); });
    if (mode == std::end(TEXTURE_MODES)) {
        Log::Warn("bad filter name");
        return;
    }
    // Stored before the loop, because SetFilters reads them back through FiltersOf.
    gl_filter_min = mode->second.minification;
    gl_filter_max = mode->second.magnification;
    for (image_t& image : R_AllImages()) {
        if (image.filter != FILTER_DEFAULT)
            continue;
        GL_BindStorage(image);
        // GL forbids parameter changes on a texture that has a bindless handle, so such an image
        // is renewed instead.
        if (image.bindlessHandle != 0)
            GL_RenewTexture(image, true);
        else
            SetFilters(image);
    }
}

void R_SetImageSampling(const image_t& image) {
    SetFilters(image);
    // Checking after each half tells an error in the filters from one in the wraps.
    GL_CheckErrors();
    SetWraps(image);
    GL_CheckErrors();
}
