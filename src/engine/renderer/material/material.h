#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/gl/state_bits.h"
#include "engine/renderer/material/stage.h"

inline constexpr size_t MAX_SHADER_DEFORMS = 3;
inline constexpr size_t MAX_ALT_SHADERS = 64;

/// What a material is asked for. One name can be registered once for each.
enum class shaderType_t : int32_t {
    SCREEN_2D,  ///< Pictures, fonts and the user interface.
    DYNAMIC_3D, ///< Models and other entities.
    STATIC_3D,  ///< World surfaces with light maps.
    LIGHT       ///< The attenuation images of a light.
};

// The flags of a registration.
inline constexpr int REGISTER_DEFAULT = 0x01;
inline constexpr int REGISTER_NO_PICMIP = 0x04;
inline constexpr int REGISTER_FIT_SCREEN = 0x08;
inline constexpr int REGISTER_LIGHT = 0x10;
inline constexpr int REGISTER_DATA_TABLE = 0x20;
inline constexpr int REGISTER_VIEW_ALIGNED_SPRITE = 0x40;

/// Lower sorts are drawn first. A script may give any number, between the named ones too.
using shaderSort_t = float;
inline constexpr shaderSort_t SS_BAD = 0;
inline constexpr shaderSort_t SS_PORTAL = 1;
inline constexpr shaderSort_t SS_DEPTH = 2;
inline constexpr shaderSort_t SS_ENV_FOG = 3;
inline constexpr shaderSort_t SS_OPAQUE = 4;
inline constexpr shaderSort_t SS_ENV_NOFOG = 5;
inline constexpr shaderSort_t SS_DECAL = 6;
inline constexpr shaderSort_t SS_SEE_THROUGH = 7;
inline constexpr shaderSort_t SS_BANNER = 8;
inline constexpr shaderSort_t SS_FOG = 9;
inline constexpr shaderSort_t SS_UNDERWATER = 10;
inline constexpr shaderSort_t SS_WATER = 11;
inline constexpr shaderSort_t SS_FAR = 12;
inline constexpr shaderSort_t SS_MEDIUM = 13;
inline constexpr shaderSort_t SS_CLOSE = 14;
inline constexpr shaderSort_t SS_BLEND0 = 15;
inline constexpr shaderSort_t SS_BLEND1 = 16;
inline constexpr shaderSort_t SS_BLEND2 = 17;
inline constexpr shaderSort_t SS_BLEND3 = 18;
inline constexpr shaderSort_t SS_BLEND6 = 19;
inline constexpr shaderSort_t SS_ALMOST_NEAREST = 20;
inline constexpr shaderSort_t SS_NEAREST = 21;
inline constexpr shaderSort_t SS_POST_PROCESS = 22;

/// Whether fog is drawn over a material, and with which depth test.
enum class FogPass : int32_t { NONE, EQUAL, LESS_EQUAL };

struct FogParms {
    Vec3 color{0};
    float depthForOpaque = 0;
};

struct SkyParms {
    float cloudHeight = 0;
    image_t* outerbox = nullptr;
    image_t* innerbox = nullptr;
};

/// A material: how a surface is drawn. Scripts and messages call it a shader.
/// It stays at its address until the renderer starts again.
struct shader_t {
    std::string name; ///< Without extension, at most 63 characters.
    shaderType_t type = shaderType_t::SCREEN_2D;
    int registerFlags = 0;
    int index = 0;       ///< Its handle.
    int sortedIndex = 0; ///< Its place among all materials by sort. Moves as others are registered.
    shaderSort_t sort = SS_BAD;
    bool defaultShader = false; ///< It could not be built: draw the default material instead.

    uint32_t surfaceFlags = 0;
    uint32_t contentFlags = 0;

    cullType_t cullType = cullType_t::FRONT_SIDED;
    bool entityMergable = false;
    bool hasAlphaTest = false;
    bool interactsWithLight = false;
    bool noShadows = false;
    bool translucent = false;
    bool forceOpaque = false;
    bool polygonOffset = false;
    float polygonOffsetValue = 0;

    FogParms fogParms;
    FogPass fogPassMode = FogPass::NONE;
    bool noFog = false;

    bool noRelief = false;
    float reliefOffsetBias = 0;
    float reliefDepthScale = 1;

    bool isSky = false;
    SkyParms sky;

    bool isPortal = false;
    float portalRange = 0;

    // How its images are loaded, unless a stage says otherwise.
    bool noPicMip = false;
    bool fitScreen = false;
    int imageMinDimension = 0;
    int imageMaxDimension = 0;
    imageFilter_t filterType = FILTER_DEFAULT;
    wrapType_t wrapType;

    bool viewAlignedSprite = false; ///< Its sprites face along the view axis instead of towards the viewer.
    int autoSpriteMode = 0;         ///< 0 none, 1 autosprite, 2 autosprite2.
    std::vector<deformStage_t> deforms;
    std::vector<shaderStage_t> stages;

    shader_t* remappedShader = nullptr;     ///< Drawn in its place. That one's own remap is not followed.
    shader_t* depthPrepassShader = nullptr; ///< Writes the depth that the first stage then leaves alone.

    /// The material that every pass draws for this one: its remap, or itself.
    const shader_t& Drawn() const { return remappedShader ? *remappedShader : *this; }

    /// The handle of the material to draw for each alternate number of an entity, or 0 for this one.
    std::array<int, MAX_ALT_SHADERS> altShaders{};
};
