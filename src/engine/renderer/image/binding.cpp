#include "engine/renderer/image/binding.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/tr_images.h"

namespace {

const image_t& OrDefault(const image_t* image, std::string_view caller) {
    if (image) [[likely]]
        return *image;
    Log::Warn("%s: NULL image", caller);
    return *trImages.defaultImage;
}

} // namespace

void GL_Bind(const image_t* image) {
    const image_t& wanted = OrDefault(image, "GL_Bind");
    GLimp_LogComment("--- GL_Bind( %s ) ---\n", wanted.name);
    // GL binds a texture to its own target alone, so the black picture cannot stand in for a cube or a volume.
    bool blackOut = r_nobind.Get() && wanted.type == GL_TEXTURE_2D && trImages.blackImage;
    GL_BindStorage(blackOut ? *trImages.blackImage : wanted);
}

void GL_BindStorage(const image_t& image) {
    GL_BindTexture(image.type, image.glTextureName);
}

void GL_Unbind(const image_t* image) {
    GL_UnbindTexture(image->type);
}

uint64_t GL_BindToTMU(int unit, const image_t* image) {
    const image_t& wanted = OrDefault(image, "GL_BindToTMU");
    if (unit < 0 || unit >= glConfig2.maxTextureUnits)
        Sys::Drop("GL_BindToTMU: unit %i is out of range\n", unit);
    if (glState.boundTextures[unit] != wanted.glTextureName) {
        GL_SelectTexture(unit);
        GL_Bind(&wanted);
    }
    return 0;
}
