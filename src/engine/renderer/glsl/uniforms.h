/*
 * Describes the uniforms of the GLSL programs as compile-time constants, one per row of a table.
 * Each constant carries its kind twice: in its type, for overload checks when a value is set, and
 * in its data, for code such as LayOutUniforms that handles uniforms of mixed kinds through
 * UniformInfo pointers. The row's position supplies the id, and the constant's own name becomes
 * the GLSL name.
 */
#pragma once

#include <cstdint>

// The order is part of the contract: uniform_layout.cpp uses the value as an index into its table
// of types and sizes.
enum class UniformKind : uint8_t {
    FLOAT,
    INT,
    UINT,
    BOOL,
    VEC2,
    VEC3,
    VEC4,
    MAT4,
    // The array kinds share type name and size with their element; the number of elements is in
    // UniformInfo::components.
    VEC4_ARRAY,
    MAT4_ARRAY,
    SAMPLER_2D,
    SAMPLER_3D,
    SAMPLER_CUBE,
    // Stays last, because the size check of the table in uniform_layout.cpp counts up to it. A
    // block has no size there and never enters the material record.
    BLOCK
};

// Samplers need their own path in a material twin: the record holds a uvec2 handle in their place,
// under a macro with another name.
constexpr bool IsSampler(UniformKind kind) {
    return kind == UniformKind::SAMPLER_2D || kind == UniformKind::SAMPLER_3D || kind == UniformKind::SAMPLER_CUBE;
}

/// What holds for a uniform in every program that has it.
struct UniformInfo {
    // Made from the constant's identifier, so renaming a constant also renames the uniform looked
    // for in GLSL, the record member and its access macro.
    const char* name; ///< In GLSL.
    UniformKind kind;
    // Eight bits allow ids up to 255. A row beyond that fails to compile, since a constant that
    // does not fit may not be narrowed inside braces.
    uint8_t id;              ///< Unique, and below UNIFORM_ID_LIMIT.
    // Without a material twin the flag changes nothing in the layout. In a twin, ShaderPostProcess
    // strips the declaration from the source and writes it anew from this entry, so kind and
    // components must match what the GLSL expects.
    bool global = false;     ///< Stays a GL uniform in a material twin; the others move into the material record.
    // The rows that set this are global as well. The material layout takes no account of the flag,
    // so a transposed matrix in the record would need handling of its own.
    bool transposed = false; ///< The GL transposes the matrix that is set.
    // 0 means not an array: the declaration then has no brackets and the layout counts one
    // element. u_Bones has 2 * 256 = 512 elements, u_ShadowMatrix 5.
    uint16_t components = 0; ///< The most elements of an array.
};

/// A uniform whose kind is part of its type, so that GLShader::Set takes only values that fit it.
template <UniformKind>
struct Uniform : UniformInfo {};

/// The most that MAX_GLSL_BONES can be, whatever the driver.
inline constexpr uint16_t MAX_SKINNING_BONES = 256;

// A uniform's id is its line in this table.
#define UNIFORM(KIND, NAME, ...)                                                                       \
    inline constexpr Uniform<UniformKind::KIND> NAME {                                                 \
        { .name = #NAME, .kind = UniformKind::KIND, .id = __LINE__ - FIRST_UNIFORM_LINE, __VA_ARGS__ } \
    }

// The first row must stand directly below, so that its id is 0; the row after it gets 1. A blank
// or comment line between rows only leaves an id unused, but two uniforms on one line would share
// an id. UNIFORM_ID_LIMIT must directly follow the last row to be one more than the highest id.
inline constexpr int FIRST_UNIFORM_LINE = __LINE__ + 1;
UNIFORM(FLOAT, u_AlphaThreshold);
UNIFORM(SAMPLER_2D, u_AttenuationMapXY);
UNIFORM(SAMPLER_2D, u_AttenuationMapZ);
UNIFORM(VEC3, u_blurVec);
UNIFORM(VEC4_ARRAY, u_Bones, .components = 2 * MAX_SKINNING_BONES);
UNIFORM(VEC3, u_CameraPosition);
UNIFORM(FLOAT, u_CloudHeight);
UNIFORM(SAMPLER_2D, u_CloudMap);
UNIFORM(VEC4, u_Color);
UNIFORM(SAMPLER_2D, u_ColorMap);
UNIFORM(SAMPLER_3D, u_ColorMap3D);
UNIFORM(SAMPLER_CUBE, u_ColorMapCube);
UNIFORM(VEC4, u_ColorModulate);
UNIFORM(SAMPLER_2D, u_CurrentMap, .global = true);
UNIFORM(FLOAT, u_DeformEnable, .global = true);
UNIFORM(FLOAT, u_DeformMagnitude);
UNIFORM(SAMPLER_2D, u_DeluxeMap);
UNIFORM(SAMPLER_2D, u_DepthMap);
UNIFORM(FLOAT, u_DepthScale);
UNIFORM(SAMPLER_2D, u_DiffuseMap);
UNIFORM(FLOAT, u_EnvironmentInterpolation, .global = true);
UNIFORM(SAMPLER_CUBE, u_EnvironmentMap0, .global = true);
UNIFORM(SAMPLER_CUBE, u_EnvironmentMap1, .global = true);
UNIFORM(UINT, u_FirstPortalGroup);
UNIFORM(VEC3, u_FogColor);
UNIFORM(FLOAT, u_FogDensity);
UNIFORM(VEC4, u_FogDepthVector);
UNIFORM(VEC4, u_FogDistanceVector);
UNIFORM(FLOAT, u_FogEyeT);
UNIFORM(UINT, u_Frame);
UNIFORM(FLOAT, u_FresnelBias);
UNIFORM(FLOAT, u_FresnelPower);
UNIFORM(FLOAT, u_FresnelScale);
UNIFORM(VEC4_ARRAY, u_Frustum, .components = 6);
UNIFORM(SAMPLER_2D, u_GlowMap);
UNIFORM(SAMPLER_2D, u_HeightMap);
UNIFORM(BOOL, u_InitialDepthLevel, .global = true);
UNIFORM(FLOAT, u_InverseGamma);
UNIFORM(FLOAT, u_InverseLightFactor);
UNIFORM(FLOAT, u_InversePortalRange);
UNIFORM(MAT4, u_LightAttenuationMatrix);
UNIFORM(VEC3, u_LightColor);
UNIFORM(VEC3, u_LightDir);
UNIFORM(FLOAT, u_LightFactor);
UNIFORM(SAMPLER_3D, u_LightGrid1);
UNIFORM(SAMPLER_3D, u_LightGrid2);
UNIFORM(VEC3, u_LightGridOrigin, .global = true);
UNIFORM(VEC3, u_LightGridScale, .global = true);
UNIFORM(INT, u_lightLayer);
UNIFORM(SAMPLER_2D, u_LightMap);
UNIFORM(VEC3, u_LightOrigin);
UNIFORM(FLOAT, u_LightRadius);
UNIFORM(BLOCK, u_Lights);
UNIFORM(FLOAT, u_LightScale);
UNIFORM(SAMPLER_3D, u_LightTiles);
UNIFORM(VEC3, u_MaterialColour, .global = true);
UNIFORM(SAMPLER_2D, u_MaterialMap);
UNIFORM(MAT4, u_ModelMatrix, .global = true);
UNIFORM(MAT4, u_ModelViewMatrix);
UNIFORM(MAT4, u_ModelViewMatrixTranspose, .global = true, .transposed = true);
UNIFORM(MAT4, u_ModelViewProjectionMatrix, .global = true);
UNIFORM(SAMPLER_2D, u_NormalMap);
UNIFORM(VEC3, u_NormalScale);
UNIFORM(INT, u_numLights, .global = true);
UNIFORM(FLOAT, u_P00);
UNIFORM(FLOAT, u_P11);
UNIFORM(SAMPLER_2D, u_PortalMap);
UNIFORM(MAT4, u_ProjectionMatrixTranspose, .global = true, .transposed = true);
UNIFORM(SAMPLER_2D, u_RandomMap);
UNIFORM(FLOAT, u_RefractionIndex);
UNIFORM(FLOAT, u_ReliefDepthScale);
UNIFORM(FLOAT, u_ReliefOffsetBias);
UNIFORM(FLOAT, u_ShadowBlur);
UNIFORM(SAMPLER_2D, u_ShadowClipMap);
UNIFORM(SAMPLER_2D, u_ShadowClipMap0);
UNIFORM(SAMPLER_2D, u_ShadowClipMap1);
UNIFORM(SAMPLER_2D, u_ShadowClipMap2);
UNIFORM(SAMPLER_2D, u_ShadowClipMap3);
UNIFORM(SAMPLER_2D, u_ShadowClipMap4);
UNIFORM(SAMPLER_2D, u_ShadowMap);
UNIFORM(SAMPLER_2D, u_ShadowMap0);
UNIFORM(SAMPLER_2D, u_ShadowMap1);
UNIFORM(SAMPLER_2D, u_ShadowMap2);
UNIFORM(SAMPLER_2D, u_ShadowMap3);
UNIFORM(SAMPLER_2D, u_ShadowMap4);
UNIFORM(MAT4_ARRAY, u_ShadowMatrix, .components = 5);
UNIFORM(VEC4, u_ShadowParallelSplitDistances);
UNIFORM(FLOAT, u_ShadowTexelSize);
UNIFORM(BOOL, u_ShowTris, .global = true);
UNIFORM(VEC2, u_SpecularExponent);
UNIFORM(UINT, u_SurfaceCommandsOffset);
UNIFORM(VEC2, u_TexScale);
UNIFORM(MAT4, u_TextureMatrix);
UNIFORM(FLOAT, u_Time);
UNIFORM(UINT, u_TotalDrawSurfs, .global = true);
UNIFORM(UINT, u_TotalPortals);
UNIFORM(VEC3, u_UnprojectionParams);
UNIFORM(MAT4, u_UnprojectMatrix, .global = true);
UNIFORM(BOOL, u_UseCloudMap, .global = true);
UNIFORM(BOOL, u_UseFrustumCulling, .global = true);
UNIFORM(BOOL, u_UseOcclusionCulling, .global = true);
UNIFORM(FLOAT, u_VertexInterpolation);
UNIFORM(UINT, u_ViewHeight);
UNIFORM(UINT, u_ViewID);
UNIFORM(MAT4, u_ViewMatrix);
UNIFORM(VEC3, u_ViewOrigin, .global = true);
UNIFORM(VEC3, u_ViewUp, .global = true);
UNIFORM(UINT, u_ViewWidth);
UNIFORM(VEC3, u_zFar);
inline constexpr int UNIFORM_ID_LIMIT = __LINE__ - FIRST_UNIFORM_LINE;

#undef UNIFORM
