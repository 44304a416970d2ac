/*
 * Defines one material, from its script, around a single image, or from both. DefineMaterial runs
 * the script first; if there is none, or if it named an implicit map, FindImplicitImage loads the
 * image and SetImplicitStages builds the stages that suit the shader's type. All of them work on
 * the same MaterialBuilder, so later steps see what the script has set. Failure is not returned
 * but recorded in defaultShader.
 */
#include "engine/renderer/material/builder.h"

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/registry.h"

namespace {

image_t* FindImplicitImage(MaterialBuilder& builder) {
    const shader_t& shader = builder.shader;
    const std::string& name =
        builder.implicitMap.empty() || builder.implicitMap == "-" ? shader.name : builder.implicitMap;
    Log::Debug("loading '%s' image as shader", name);

    imageParams_t params;
    if (shader.registerFlags & REGISTER_NO_PICMIP)
        params.bits |= IMGFLAG_NO_PICMIP;
    if (shader.registerFlags & REGISTER_DATA_TABLE)
        params.bits |= IMGFLAG_DATA_TABLE;
    // An image fitted to the screen is clamped and filtered linearly, and no extra maps are looked
    // up for it.
    if (shader.registerFlags & REGISTER_FIT_SCREEN) {
        params.bits |= IMGFLAG_FIT_SCREEN;
        params.filter = FILTER_LINEAR;
        params.wrapType = WRAP_CLAMP;
    } else {
        LoadExtraMaps(shader, builder.Stage(0), name);
    }
    return trMaterials.assets->FindImage(name, params);
}

// Leaves the other bundles and settings of the stage as they are, so extra maps attached to it
// earlier are kept.
void SetStage(shaderStage_t& stage, stageType_t type, image_t* image, colorGen_t rgbGen, uint32_t stateBits) {
    stage.active = true;
    stage.type = type;
    stage.bundle[BUNDLE_COLOR].image[0] = image;
    stage.rgbGen = rgbGen;
    stage.stateBits = stateBits;
}

/// Writes over whatever stages the script put in these places.
void SetImplicitStages(MaterialBuilder& builder, image_t* image) {
    using enum stageType_t;
    using enum colorGen_t;
    // A front-sided material takes the implicit cull type, which starts as two-sided for 2D
    // pictures. Any other cull type from the script is kept.
    if (builder.shader.cullType == cullType_t::FRONT_SIDED)
        builder.shader.cullType = builder.implicitCullType;

    switch (builder.shader.type) {
    case shaderType_t::SCREEN_2D: return SetPictureStage(builder, image);
    case shaderType_t::DYNAMIC_3D:
        return SetStage(builder.Stage(0), COLLAPSE_DIFFUSEMAP, image, IDENTITY_LIGHTING, builder.implicitStateBits);
    case shaderType_t::STATIC_3D:
        return SetStage(builder.Stage(0), COLLAPSE_DIFFUSEMAP, image, IDENTITY, builder.implicitStateBits);
    case shaderType_t::LIGHT:
        // A light needs two stages: the falloff along its depth, then the image across it. The
        // first is finished before the second is requested, because adding a stage can move the
        // others.
        SetStage(builder.Stage(0), ATTENUATIONMAP_XZ, trImages.noFalloffImage, IDENTITY, STATE_DEFAULT);
        return SetStage(builder.Stage(1), ATTENUATIONMAP_XY, image, IDENTITY, STATE_DEFAULT);
    }
}

} // namespace

MaterialBuilder::MaterialBuilder(std::string_view name, shaderType_t type, int flags)
    : implicitCullType(type == shaderType_t::SCREEN_2D ? cullType_t::TWO_SIDED : cullType_t::FRONT_SIDED) {
    shader.name = name;
    shader.type = type;
    shader.registerFlags = flags;
    shader.noPicMip = flags & REGISTER_NO_PICMIP;
    shader.fitScreen = flags & REGISTER_FIT_SCREEN;
    shader.viewAlignedSprite = flags & REGISTER_VIEW_ALIGNED_SPRITE;
}

// Position 2 in an empty material makes three stages. The reference holds only until the list
// grows again.
shaderStage_t& MaterialBuilder::Stage(size_t position) {
    if (shader.stages.size() <= position)
        shader.stages.resize(position + 1);
    return shader.stages[position];
}

void DefineMaterial(MaterialBuilder& builder, std::string_view requestedName) {
    shader_t& shader = builder.shader;
    if (std::optional<std::string_view> body = trMaterials.scripts.FindBody(shader.name)) {
        if (r_printShaders.Get())
            Log::defaultLogger.WithoutSuppression().Notice("loading explicit shader '%s'", shader.name);
        shader.defaultShader = !ParseShader(*body, builder);
        // A script that failed ends here too: it gets no image as a substitute. Only a script that
        // parsed and named an implicit map goes on.
        if (shader.defaultShader || builder.implicitMap.empty())
            return;
    }

    if (image_t* image = FindImplicitImage(builder)) {
        SetImplicitStages(builder, image);
    } else {
        // Names what the caller asked for, which can differ from the image that was tried.
        Log::Warn("Couldn't find image file '%s'", requestedName);
        shader.defaultShader = true;
    }
}

void SetPictureStage(MaterialBuilder& builder, image_t* image) {
    shaderStage_t& stage = builder.Stage(0);
    // The stage's own type is passed back in, so it does not change.
    SetStage(stage, stage.type, image, colorGen_t::VERTEX,
             STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
    stage.alphaGen = alphaGen_t::VERTEX;
}
