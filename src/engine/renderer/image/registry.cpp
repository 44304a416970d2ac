/*
 * Keeps the renderer's images and finds them by name. The creators share one path: allocate an
 * entry with a GL texture, upload the data, and enter the name only when that has worked. Entries
 * that succeed stay in a deque until the registry is emptied, while a map that ignores letter case
 * points at the latest of a name. R_InitImages empties both, sets the overbright defaults and the
 * texture filters, and then makes the built-in images.
 */
#include "engine/renderer/image/registry.h"

#include <unordered_map>

#include "common/errors.h"
#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/builtin.h"
#include "engine/renderer/image/sampling.h"
#include "engine/renderer/image/saving.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/image/upload.h"

trImages_t trImages;

namespace {

// Callers and imagesByName keep pointers to the elements. A deque leaves them valid while it grows
// or shrinks at the end, which a vector would not.
std::deque<image_t> images;
std::unordered_map<std::string, image_t*, Str::IHash, Str::IEqual> imagesByName;

// Leaves imagesByName alone, so the image must not be entered there, or the map must be cleared
// afterwards as R_ShutdownImages does.
void DeleteLastImage() {
    // The handle belongs to the texture and is released while that still exists.
    GL_ReleaseHandle(images.back());
    GL::DeleteName(GL::ObjectKind::TEXTURE, images.back().glTextureName);
    images.pop_back();
}

void ForgetImages() {
    GL_ForgetHandles();
    images.clear();
    imagesByName.clear();
    trImages = {};
}

void Export(const image_t& image) {
    std::string name = image.name;
    // Slashes and other odd characters become 'z', so the file lands directly in texexp: "gfx/a_b"
    // is saved as "gfxzazb.ktx".
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !Str::IsAlnum(c) && c != '-' && c != '.'; }, 'z');
    SaveImageKTX(Str::Format("texexp/%s.ktx", name), image);
}

struct Shape {
    GLenum type;
    int width;
    int height;
    int numLayers;
    int numMips = 1;
};

image_t* Create(std::string_view name, ImageLevels levels, const Shape& shape, const imageParams_t& params) {
    image_t& image = *R_AllocImage(name, false);
    image.type = shape.type;
    image.width = shape.width;
    image.height = shape.height;
    image.numLayers = shape.numLayers;
    image.bits = params.bits;
    image.filter = params.filter;
    image.wrapType = params.wrapType;
    // On failure the new image is taken off the end again, so nothing may add another image during
    // the upload. An older image of that name can still be found.
    if (!R_UploadImage(name, levels, shape.numLayers, shape.numMips, image, params)) {
        DeleteLastImage();
        return nullptr;
    }
    imagesByName[image.name] = &image;
    if (r_exportTextures.Get())
        Export(image);
    return &image;
}

} // namespace

void R_InitImages() {
    Log::Debug("------- R_InitImages -------");
    ForgetImages();
    trImages.mapOverBrightBits = r_overbrightDefaultExponent.Get();
    trImages.overbrightClamping = r_overbrightDefaultClamp.Get();
    // Runs while the registry is empty, so it only sets the filters that the built-in images then
    // start with.
    GL_TextureMode(r_textureMode.Get());
    R_CreateBuiltinImages();
}

void R_ShutdownImages() {
    Log::Debug("------- R_ShutdownImages -------");
    while (!images.empty())
        DeleteLastImage();
    ForgetImages();
}

std::deque<image_t>& R_AllImages() {
    return images;
}

image_t* R_RegisteredImage(std::string_view name) {
    auto found = imagesByName.find(name);
    return found == imagesByName.end() ? nullptr : found->second;
}

void R_ForgetImageName(std::string_view name) {
    if (const auto found = imagesByName.find(name); found != imagesByName.end())
        imagesByName.erase(found);
}

image_t* R_AllocImage(std::string_view name, bool linkIntoHash) {
    Log::Debug("Allocating image %s", name);
    // Checked before anything is added, so a drop leaves no half-made entry behind.
    if (name.size() >= MAX_IMAGE_NAME)
        Sys::Drop("R_AllocImage: \"%s\" image name is too long", name);

    image_t& image = images.emplace_back();
    image.name = name;
    image.type = GL_TEXTURE_2D;
    image.glTextureName = GL::CreateName(GL::ObjectKind::TEXTURE);
    if (linkIntoHash)
        imagesByName[image.name] = &image;
    return &image;
}

image_t* R_CreateImage(std::string_view name, ImageLevels levels, int width, int height, int numMips,
                       const imageParams_t& params) {
    Log::Debug("Creating image %s (%d×%d, %d mips)", name, width, height, numMips);
    return Create(name, levels, {GL_TEXTURE_2D, width, height, 1, numMips}, params);
}

image_t* R_CreateImage(std::string_view name, ByteSpan pixels, int width, int height, const imageParams_t& params) {
    return R_CreateImage(name, ImageLevels(&pixels, pixels.empty() ? 0 : 1), width, height, 1, params);
}

image_t* R_CreateCubeImage(std::string_view name, ImageLevels faces, int width, int height,
                           const imageParams_t& params) {
    return Create(name, faces, {GL_TEXTURE_CUBE_MAP, width, height, CUBE_FACES}, params);
}

image_t* R_Create3DImage(std::string_view name, ByteSpan pixels, int width, int height, int depth,
                         const imageParams_t& params) {
    std::vector<ByteSpan> slices;
    ByteReader input(pixels);
    // Without pixels the list stays empty instead of holding `depth` empty slices.
    for (int slice = 0; slice < depth && !pixels.empty(); slice++)
        slices.push_back(input.Take(LevelBytes(R_DataFormat(params.bits), width, height)));
    return Create(name, slices, {GL_TEXTURE_3D, width, height, depth}, params);
}
