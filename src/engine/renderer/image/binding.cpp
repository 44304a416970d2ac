#include "engine/renderer/image/binding.h"

#include <algorithm>
#include <vector>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/sampling.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/sys/window/window.h"

namespace {

/// The images whose handles were made resident, in the order of their first binding.
std::vector<const image_t*> residentImages;
/// How many handles binding has given out.
uint64_t bindings = 0;

const image_t& OrDefault(const image_t* image, std::string_view caller) {
    if (image) [[likely]]
        return *image;
    Log::Warn("%s: NULL image", caller);
    return *trImages.defaultImage;
}

/// What is sampled in place of an image: with r_nobind, black. GL binds a texture to its own target alone, so the
/// black picture cannot stand in for a cube or a volume.
const image_t& Sampled(const image_t& image) {
    bool blackOut = r_nobind.Get() && image.type == GL_TEXTURE_2D && trImages.blackImage;
    return blackOut ? *trImages.blackImage : image;
}

void MakeNonResident(const image_t& image) {
    glMakeTextureHandleNonResidentARB(image.bindlessHandle);
    image.bindlessResident = false;
}

/// Makes room by giving up the handles bound the longest ago until the driver takes this one. Those bound last are
/// those that the draw being set up samples, which must stay.
void MakeResident(const image_t& image) {
    glMakeTextureHandleResidentARB(image.bindlessHandle);
    if (!glIsTextureHandleResidentARB(image.bindlessHandle)) {
        std::vector<const image_t*> others;
        for (const image_t* other : residentImages) {
            if (other != &image && other->bindlessResident)
                others.push_back(other);
        }
        std::ranges::sort(others, {}, [](const image_t* other) { return other->bindlessLastBinding; });
        for (const image_t* other : others) {
            MakeNonResident(*other);
            glMakeTextureHandleResidentARB(image.bindlessHandle);
            if (glIsTextureHandleResidentARB(image.bindlessHandle))
                break;
        }
    }
    if (!glIsTextureHandleResidentARB(image.bindlessHandle))
        Sys::Drop("No texture space available");
    image.bindlessResident = true;
}

/// Counts the image's handle as given out now. Whether it is resident already.
bool GiveOut(const image_t& image) {
    image.bindlessLastBinding = ++bindings;
    if (image.bindlessResident)
        return true;
    if (std::find(residentImages.begin(), residentImages.end(), &image) == residentImages.end())
        residentImages.push_back(&image);
    GL_MakeHandle(image);
    return false;
}

uint64_t ResidentHandle(const image_t& image) {
    if (GiveOut(image))
        return image.bindlessHandle;
    MakeResident(image);
    GL_CheckErrors();
    return image.bindlessHandle;
}

} // namespace

void GL_MakeHandle(const image_t& image) {
    if (image.bindlessHandle != 0)
        return;
    image.bindlessHandle = glGetTextureHandleARB(image.glTextureName);
    if (image.bindlessHandle == 0)
        Sys::Drop("Failed to generate bindless texture handle");
}

bool GL_MakeResidentIfRoom(const image_t& image) {
    if (GiveOut(image))
        return true;
    glMakeTextureHandleResidentARB(image.bindlessHandle);
    image.bindlessResident = glIsTextureHandleResidentARB(image.bindlessHandle);
    return image.bindlessResident;
}

void GL_Bind(const image_t* image) {
    const image_t& wanted = OrDefault(image, "GL_Bind");
    GLimp_LogComment("--- GL_Bind( %s ) ---\n", wanted.name);
    GL_BindStorage(Sampled(wanted));
}

void GL_BindStorage(const image_t& image) {
    GL_BindTexture(image.type, image.glTextureName);
}

void GL_Unbind(const image_t* image) {
    GL_UnbindTexture(image->type);
}

uint64_t GL_BindToTMU(int unit, const image_t* image) {
    const image_t& wanted = OrDefault(image, "GL_BindToTMU");
    if (glConfig2.bindlessTexturesInUse)
        return ResidentHandle(Sampled(wanted));
    if (unit < 0 || unit >= glConfig2.maxTextureUnits)
        Sys::Drop("GL_BindToTMU: unit %i is out of range\n", unit);
    if (glState.boundTextures[unit] != wanted.glTextureName) {
        GL_SelectTexture(unit);
        GL_Bind(&wanted);
    }
    return 0;
}

void GL_ReleaseHandle(const image_t& image) {
    // A context takes its handles with it.
    if (image.bindlessResident && GLimp_Window())
        MakeNonResident(image);
    image.bindlessResident = false;
    image.bindlessHandle = 0;
    std::erase(residentImages, &image);
}

uint64_t GL_HandlesGivenOut() {
    return bindings;
}

void GL_GiveUpHandlesBefore(uint64_t mark) {
    for (const image_t* image : residentImages) {
        if (image->bindlessResident && image->bindlessLastBinding <= mark)
            MakeNonResident(*image);
    }
}

void GL_ForgetHandles() {
    residentImages.clear();
}

namespace {

GLenum LevelTarget(const image_t& image) {
    return image.type == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : image.type;
}

int LevelCount(const image_t& image) {
    GLint maxLevel = 0;
    glGetTexParameteriv(image.type, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    int levels = 0;
    for (GLint width = 1; levels <= maxLevel && width > 0; levels++)
        glGetTexLevelParameteriv(LevelTarget(image), levels + 1, GL_TEXTURE_WIDTH, &width);
    return levels;
}

/// Makes storage for every level of the former texture in the bound one, and copies the texels over.
void CopyLevels(const image_t& image, GLuint former, int levels) {
    const int layers = image.type == GL_TEXTURE_3D ? image.numLayers : 1;
    if (image.type == GL_TEXTURE_3D)
        glTexStorage3D(image.type, levels, image.glInternalFormat, image.gpuWidth, image.gpuHeight, layers);
    else
        glTexStorage2D(image.type, levels, image.glInternalFormat, image.gpuWidth, image.gpuHeight);
    for (int level = 0; level < levels; level++) {
        const int depth = image.type == GL_TEXTURE_CUBE_MAP ? 6 : std::max(layers >> level, 1);
        glCopyImageSubData(former, image.type, level, 0, 0, 0, image.glTextureName, image.type, level, 0, 0, 0,
                           std::max(image.gpuWidth >> level, 1), std::max(image.gpuHeight >> level, 1), depth);
    }
    glTexParameteri(image.type, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

} // namespace

void GL_RenewTexture(image_t& image, bool keepTexels) {
    if (image.bindlessHandle == 0)
        return;
    GL_ReleaseHandle(image);
    const GLuint former = image.glTextureName;
    image.glTextureName = GL::CreateName(GL::ObjectKind::TEXTURE);
    GL_BindStorage(image);
    if (keepTexels) {
        glBindTexture(image.type, former);
        const int levels = LevelCount(image);
        glBindTexture(image.type, image.glTextureName);
        CopyLevels(image, former, levels);
        R_SetImageSampling(image);
    }
    GL::DeleteName(GL::ObjectKind::TEXTURE, former);
    GL_CheckErrors();
    if (keepTexels && R_TextureRenewed)
        R_TextureRenewed(image);
}
