#pragma once

#include <string>

#include "abi/gl_config.h"

/// Who made the GPU.
enum class glHardwareVendor_t : int32_t { UNKNOWN, SOFTWARE, TRANSLATOR, ARM, ATI, BROADCOM, INTEL, NVIDIA };

/// Who wrote the GL driver.
enum class glDriverVendor_t : int32_t { UNKNOWN, ATI, INTEL, MESA, NVIDIA };

/// What the driver can do and which features are in use. It stays inside the engine.
struct glconfig2_t {
    int glHighestMajor = 0; ///< The highest version is known only with r_glExtendedValidation.
    int glHighestMinor = 0;
    int glRequestedMajor = 0;
    int glRequestedMinor = 0;
    int glMajor = 0;
    int glMinor = 0;
    bool glCoreProfile = false;
    bool glForwardCompatible = false;
    glDriverVendor_t driverVendor = glDriverVendor_t::UNKNOWN;
    glHardwareVendor_t hardwareVendor = glHardwareVendor_t::UNKNOWN;

    // Extension names, separated by blanks: all of the driver's, those in use, and the optional ones it lacks.
    std::string glExtensionsString;
    std::string glEnabledExtensionsString;
    std::string glMissingExtensionsString;

    std::string glslVersionString;
    int glslVersion = 0; ///< major * 100 + minor.

    int max3DTextureSize = 0;
    int maxCubeMapTextureSize = 0;
    int maxTextureUnits = 0;
    int maxVertexUniforms = 0;
    int maxVertexAttribs = 0;
    int maxVertexSkinningBones = 0;
    int maxAluInstructions = 0; ///< Compatibility contexts only.
    int maxTexIndirections = 0; ///< Compatibility contexts only.
    int maxDrawBuffers = 0;     ///< Only with drawBuffersAvailable.
    int maxRenderbufferSize = 0;
    int maxColorAttachments = 0;
    float maxTextureAnisotropy = 0;
    float textureAnisotropy = 0;  ///< What textures get: 0 when off, else at least 1.
    int rgba16BlendAvailable = 0; ///< 0 no, 1 yes, -1 not known and taken as yes.

    // The driver has it, and neither a setting nor a workaround has switched it off.
    bool atomicCounterOpsAvailable = false;
    bool atomicCountersAvailable = false;
    bool bindlessTexturesAvailable = false;
    bool bufferStorageAvailable = false;
    bool computeShaderAvailable = false;
    bool depthClampAvailable = false;
    bool drawBuffersAvailable = false;
    bool explicitUniformLocationAvailable = false;
    bool glsl420PackAvailable = false;
    bool gpuShader4Available = false;
    bool gpuShader5Available = false;
    bool halfFloatPixelAvailable = false;
    bool halfFloatVertexAvailable = false;
    bool imageLoadStoreAvailable = false;
    bool indirectParametersAvailable = false;
    bool internalformatQuery2Available = false;
    bool mapBufferRangeAvailable = false;
    bool materialSystemAvailable = false;
    bool multiDrawIndirectAvailable = false;
    bool programBinaryAvailable = false;
    bool rgtcAvailable = false;
    bool shaderDrawParametersAvailable = false;
    bool ssboAvailable = false;
    bool subgroupAvailable = false;
    bool syncAvailable = false;
    bool textureAnisotropyAvailable = false;
    bool textureFloatAvailable = false;
    bool textureGatherAvailable = false;
    bool textureIntegerAvailable = false;
    bool textureRGAvailable = false;
    bool uniformBufferAvailable = false;
    bool vertexSkinningAvailable = false;

    bool subgroupBasic = false;
    bool subgroupVote = false;
    bool subgroupArithmetic = false;
    bool subgroupBallot = false;
    bool subgroupShuffle = false;
    bool subgroupShuffleRelative = false;
    bool subgroupQuad = false;

    // The features in use, decided from the settings and the above whenever the programs are set up.
    bool bindlessTexturesInUse = false;
    bool materialSystemInUse = false;
    bool colorGrading = false;
    bool realtimeLighting = false;
    bool shadowMapping = false;
    int shadowingMode = 0; ///< The value of r_shadows.
    bool deluxeMapping = false;
    bool normalMapping = false;
    bool specularMapping = false;
    bool physicalMapping = false;
    bool reliefMapping = false;
    bool reflectionMapping = false;
    bool cubeProbesBuilt = false;
    bool bloom = false;
    bool motionBlur = false;
};

/// Cleared when the window is destroyed.
extern glconfig_t glConfig;

/// Outlives the window: the next start still sees the vendors of the last.
extern glconfig2_t glConfig2;
