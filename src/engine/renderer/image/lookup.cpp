/*
 * Finds a 2D image by name, or loads and registers it on first use. An image already in the
 * registry is returned as it is, with a warning when the new user asks for other picmip or wrap
 * settings.
 */
#include "engine/renderer/image/lookup.h"

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/image/color_shift.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/tr_images.h"

namespace {

/// An image keeps what its first user asked for.
void WarnOfMixedUse(const image_t& image, std::string_view name, const imageParams_t& params) {
    // One colour looks the same however it is sampled.
    if (Str::IsIEqual(name, "_white"))
        return;
    if ((image.bits ^ params.bits) & IMGFLAG_NO_PICMIP)
        Log::Warn("reused image '%s' with mixed allowPicmip parm for shader", name);
    if (image.wrapType != params.wrapType)
        Log::Warn("reused image '%s' with mixed glWrapType parm for shader", name);
}

} // namespace

image_t* R_FindImageFile(std::string_view name, const imageParams_t& params) {
    if (image_t* image = R_RegisteredImage(name)) {
        WarnOfMixedUse(*image, name, params);
        return image;
    }

    FS::HeldMemory held;
    std::optional<Image> file = R_LoadImage(name, params.bits, &held);
    // A file with layers, such as a cube map, does not fit a 2D image.
    if (!file || file->numLayers > 0)
        return nullptr;
    // The shift works on the decoded pixels in place, so it has to come before the upload.
    if ((params.bits & IMGFLAG_LIGHTMAP) && trImages.overbrightClamping && trImages.mapOverBrightBits != 0)
        R_ColorShiftLightmap(file->Data(), file->format, trImages.mapOverBrightBits);
    image_t* image =
        R_CreateImage(name, file->Levels(), file->width, file->height, file->numMips, params.For(file->format));
    // The image takes over the share that its pixels hold. After a failed creation the share stays
    // in the local variable and goes with it.
    if (image)
        image->held.push_back(std::move(held));
    return image;
}
