#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/math.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/glsl/stage_inputs.h"
#include "engine/renderer/image/image.h"
#include "engine/renderer/material/expression.h"

inline constexpr size_t MAX_IMAGE_ANIMATIONS = 32;
inline constexpr size_t MAX_TEXTURE_MODIFIERS = 4;

enum class stageType_t : int32_t {
    COLORMAP,
    GLOWMAP,
    DIFFUSEMAP,
    NORMALMAP,
    HEIGHTMAP,
    PHYSICALMAP,
    SPECULARMAP,
    REFLECTIONMAP,
    REFRACTIONMAP,
    DISPERSIONMAP,
    SKYBOXMAP,
    SCREENMAP,
    PORTALMAP,
    HEATHAZEMAP,
    LIQUIDMAP,
    LIGHTMAP,
    STYLELIGHTMAP,
    STYLECOLORMAP,
    COLLAPSE_COLORMAP,
    COLLAPSE_DIFFUSEMAP,
    COLLAPSE_REFLECTIONMAP,
    ATTENUATIONMAP_XY,
    ATTENUATIONMAP_XZ
};

/// Which further maps are folded into a stage.
enum class collapseType_t : int32_t { NONE, GENERIC, PHONG, PBR, REFLECTION };

/// What draws a stage. The back end and the GPU-driven system each keep a table of their functions by this kind.
enum class StageRenderer : uint8_t {
    NOP,
    GENERIC,
    GENERIC_3D,
    LIGHT_MAPPING,
    REFLECTION,
    SKYBOX,
    SCREEN,
    PORTAL,
    HEAT_HAZE,
    LIQUID,
    COUNT
};

enum class TexModType : int32_t {
    NONE,
    TRANSFORM,
    TURBULENT,
    SCROLL,
    SCALE,
    STRETCH,
    ROTATE,
    ENTITY_TRANSLATE,

    // These take expressions instead of numbers.
    SCROLL_EXPRESSION,
    SCALE_EXPRESSION,
    CENTER_SCALE,
    SHEAR,
    ROTATE_EXPRESSION
};

/// One step of a texture matrix.
struct textureModifier_t {
    TexModType texModType = TexModType::NONE;
    waveForm_t wave; ///< Of TURBULENT, which has no function, and of STRETCH.
    Mat4 matrix{1};
    Vec2 scale{0};
    Vec2 scroll{0};        ///< Textures per second.
    float rotateSpeed = 0; ///< Degrees per second.
    expression_t sExp;
    expression_t tExp;
    expression_t rExp;
};

/// One image slot of a stage.
struct textureBundle_t {
    uint8_t numImages = 0; ///< 0 or 1 for a still image.
    bool isVideoMap = false;
    int videoMapHandle = -1;
    float imageAnimationSpeed = 0; ///< Frames per second.
    std::vector<textureModifier_t> texMods;
    std::array<image_t*, MAX_IMAGE_ANIMATIONS> image{}; ///< A still image is the first.
};

/// The roles of a stage's bundles.
enum BundleIndex : size_t {
    BUNDLE_COLOR, ///< The colour or diffuse map.
    BUNDLE_NORMAL,
    BUNDLE_HEIGHT,
    BUNDLE_MATERIAL, ///< The specular or physical map.
    BUNDLE_GLOW,
    NUM_BUNDLES
};

/// One drawing pass of a material.
struct shaderStage_t {
    stageType_t type = stageType_t::COLORMAP;
    collapseType_t collapseType = collapseType_t::NONE;
    bool active = false; ///< Always set in a finished material.
    uint32_t stateBits = 0;
    colorGen_t rgbGen = colorGen_t::UNSET;
    alphaGen_t alphaGen = alphaGen_t::IDENTITY;
    waveForm_t rgbWave;
    waveForm_t alphaWave;
    std::array<uint8_t, 4> constantColor{};
    bool tcGenEnvironment = false;
    bool tcGenLightmap = false;
    bool noFog = false;
    bool depthFade = false;
    float depthFadeValue = 0;

    bool heightMapInNormalMap = false;    ///< In its alpha channel.
    std::array<int8_t, 3> normalFormat{}; ///< The sign of each channel, all 0 until given.
    Vec3 normalScale{1};                  ///< Carries those signs once the material is finished.

    // Decided when the material is finished.
    StageRenderer colorRenderer = StageRenderer::NOP;
    int deformIndex = 0;
    bool shadowFillPass = false;
    bool dynamicLightPass = false;
    bool scaleByInverseLightFactor = false;
    bool enableNormalMapping = false;
    bool enableDeluxeMapping = false;
    bool enableReliefMapping = false;
    bool enablePhysicalMapping = false;
    bool enableSpecularMapping = false;
    bool enableGlowMapping = false;

    // Owned by the GPU-driven system.
    bool useMaterialSystem = false;
    bool dynamic = false;
    bool colorDynamic = false;
    bool texMatricesDynamic = false;
    bool texturesDynamic = false;

    // How the stage's images are loaded.
    bool isCubeMap = false;
    bool hasExtraMaps = false;
    bool noPicMip = false;
    bool fitScreen = false;
    bool highQuality = false;
    bool forceHighQuality = false;
    bool filterExplicit = false;
    bool wrapExplicit = false;
    imageFilter_t filterType = FILTER_DEFAULT;
    wrapType_t wrapType;

    std::array<textureBundle_t, NUM_BUNDLES> bundle;

    expression_t ifExp; ///< The stage is skipped while this is 0.
    expression_t rgbExp;
    expression_t redExp;
    expression_t greenExp;
    expression_t blueExp;
    expression_t alphaExp;
    expression_t alphaTestExp;
    expression_t refractionIndexExp;
    expression_t specularExponentMinExp;
    expression_t specularExponentMaxExp;
    expression_t fresnelPowerExp;
    expression_t fresnelScaleExp;
    expression_t fresnelBiasExp;
    expression_t normalIntensityExp;
    expression_t fogDensityExp;
    expression_t depthScaleExp;
    expression_t deformMagnitudeExp;
};
