// The first statement of a fragment main. In a material twin the samplers are bindless handles in the material
// record, and become local variables here. Hence library functions take their samplers as arguments from main.
//
// A source that joins the material system defines a guard macro at its top, and gets a section here.

#if defined(USE_MATERIAL_SYSTEM) && defined(HAVE_ARB_bindless_texture)

#if defined(COMPUTELIGHT_GLSL)
    usampler3D u_LightTiles = usampler3D(u_LightTiles_initial);
#endif

#if defined(FOGGOLVA3_GLSL) || defined(GENERIC_GLSL)
    sampler2D u_ColorMap = sampler2D(u_ColorMap_initial);
#endif

#if defined(LIQUID_GLSL) || (defined(GENERIC_GLSL) && defined(USE_DEPTH_FADE))
    sampler2D u_DepthMap = sampler2D(u_DepthMap_initial);
#endif

#if defined(LIGHTMAPPING_GLSL)
    sampler2D u_DiffuseMap = sampler2D(u_DiffuseMap_initial);
    sampler2D u_MaterialMap = sampler2D(u_MaterialMap_initial);
    sampler2D u_GlowMap = sampler2D(u_GlowMap_initial);
    sampler2D u_LightMap = sampler2D(u_LightMap_initial);
    sampler2D u_DeluxeMap = sampler2D(u_DeluxeMap_initial);
#endif

#if defined(LIGHTMAPPING_GLSL) || defined(LIQUID_GLSL)
    sampler3D u_LightGrid1 = sampler3D(u_LightGrid1_initial);
    sampler3D u_LightGrid2 = sampler3D(u_LightGrid2_initial);
#endif

#if defined(LIQUID_GLSL)
    sampler2D u_PortalMap = sampler2D(u_PortalMap_initial);
#endif

#if defined(REFLECTION_CB_GLSL) || defined(SKYBOX_GLSL)
    samplerCube u_ColorMapCube = samplerCube(u_ColorMapCube_initial);
#endif

#if defined(SKYBOX_GLSL)
    sampler2D u_CloudMap = sampler2D(u_CloudMap_initial);
#endif

#if defined(RELIEFMAPPING_GLSL)
#if defined(r_normalMapping) || defined(USE_HEIGHTMAP_IN_NORMALMAP)
    sampler2D u_NormalMap = sampler2D(u_NormalMap_initial);
#endif
#if defined(USE_RELIEF_MAPPING) && defined(USE_HEIGHTMAP_IN_NORMALMAP)
    sampler2D u_HeightMap = sampler2D(u_NormalMap_initial);
#elif defined(USE_RELIEF_MAPPING)
    sampler2D u_HeightMap = sampler2D(u_HeightMap_initial);
#endif
#endif

#elif !defined(USE_MATERIAL_SYSTEM) && defined(USE_HEIGHTMAP_IN_NORMALMAP)
#define u_HeightMap u_NormalMap
#endif
