// Lit stages of the world and of models: the diffuse texture under static light, shaped by a light direction, normal,
// relief and material maps and static reflections, with a glow map and the tiled dynamic lights.

#define LIGHTMAPPING_GLSL

#insert computeLight_fp
#insert reliefMapping_fp

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_MaterialMap;
uniform sampler2D u_GlowMap;
uniform sampler2D u_LightMap;
uniform sampler2D u_DeluxeMap;
uniform sampler3D u_LightGrid1;
uniform sampler3D u_LightGrid2;

uniform float u_AlphaThreshold;
uniform vec3 u_ViewOrigin;
uniform float u_InverseLightFactor;
uniform vec3 u_LightGridOrigin;
uniform vec3 u_LightGridScale;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoords;
IN(smooth) vec4 var_Color;
IN(smooth) vec3 var_Tangent;
IN(smooth) vec3 var_Binormal;
IN(smooth) vec3 var_Normal;
#if defined(USE_LIGHT_MAPPING) || defined(USE_DELUXE_MAPPING)
IN(smooth) vec2 var_TexLight;
#endif

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

#if defined(USE_MATERIAL_SYSTEM)
    if (u_ShowTris) {
        outputColor = vec4(0.0, 0.0, 1.0, 1.0);
        return;
    }
#endif

    vec3 viewDir = normalize(u_ViewOrigin - var_Position);
    mat3 tangentToWorld = mat3(var_Tangent, var_Binormal, var_Normal);

    vec2 texCoords = var_TexCoords;
#if defined(USE_RELIEF_MAPPING)
    texCoords += ReliefTexOffset(texCoords, viewDir, tangentToWorld, u_HeightMap);
#endif

    vec4 diffuse = texture2D(u_DiffuseMap, texCoords) * var_Color;
    if (abs(diffuse.a + u_AlphaThreshold) <= 1.0)
        discard;

#if defined(r_normalMapping)
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld, u_NormalMap);
#else
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld);
#endif

#if defined(r_specularMapping) || defined(USE_PHYSICAL_MAPPING)
    vec4 material = texture2D(u_MaterialMap, texCoords);
#else
    vec4 material = vec4(0.0, 0.0, 0.0, 1.0);
#endif

    vec4 color = vec4(0.0, 0.0, 0.0, diffuse.a);

#if defined(USE_GRID_LIGHTING) || defined(USE_GRID_DELUXE_MAPPING)
    vec3 gridPosition = (var_Position - u_LightGridOrigin) * u_LightGridScale;
#endif

#if defined(USE_DELUXE_MAPPING)
    vec4 deluxe = texture2D(u_DeluxeMap, var_TexLight);
    vec3 lightDir = normalize(2.0 * deluxe.xyz - 1.0);
#elif defined(USE_GRID_DELUXE_MAPPING)
    vec3 lightDir = GridLightDirection(texture3D(u_LightGrid2, gridPosition), normal);
#endif

#if defined(USE_LIGHT_MAPPING)
    vec4 lightMapTexel = texture2D(u_LightMap, var_TexLight);
    vec3 lightColor = lightMapTexel.rgb;
#else
    vec3 ambientColor, lightColor;
    ReadLightGrid(texture3D(u_LightGrid1, gridPosition), ambientColor, lightColor);
    color.rgb = ambientColor * r_AmbientScale * diffuse.rgb;
#endif

#if defined(USE_LIGHT_MAPPING) && defined(USE_DELUXE_MAPPING)
    // The light map holds the light times the cosine of its direction with the surface. Recover the light, but let no
    // small cosine make it glare.
    lightColor /= clamp(dot(normalize(var_Normal), lightDir), 0.3, 1.0);
#endif

#if defined(USE_DELUXE_MAPPING) || defined(USE_GRID_DELUXE_MAPPING)
#if defined(USE_REFLECTIVE_SPECULAR)
    computeDeluxeLight(lightDir, normal, viewDir, lightColor, diffuse, material, color, u_EnvironmentMap0,
                       u_EnvironmentMap1);
#else
    computeDeluxeLight(lightDir, normal, viewDir, lightColor, diffuse, material, color);
#endif
#else
    computeLight(lightColor, diffuse, color);
#endif

#if defined(USE_TILED_LIGHTS)
#if defined(USE_REFLECTIVE_SPECULAR)
    computeDynamicLights(var_Position, normal, viewDir, diffuse, material, color, u_LightTiles, u_EnvironmentMap0,
                         u_EnvironmentMap1);
#else
    computeDynamicLights(var_Position, normal, viewDir, diffuse, material, color, u_LightTiles);
#endif
#endif

#if defined(r_rimLighting) && defined(USE_MODEL_SURFACE) && defined(USE_GRID_LIGHTING)
    float rim = pow(1.0 - clamp(dot(normal, viewDir), 0.0, 1.0), r_RimExponent);
    color.rgb += 0.7 * (ambientColor * rim * rim * 0.2);
#endif

    // A negative factor leaves the light alone and scales the glow and the debug views instead.
    if (u_InverseLightFactor > 0.0)
        color.rgb *= u_InverseLightFactor;
    float unlitScale = u_InverseLightFactor < 0.0 ? -u_InverseLightFactor : 1.0;

#if defined(r_glowMapping)
    color.rgb += texture2D(u_GlowMap, texCoords).rgb * unlitScale;
#endif

    outputColor = color;

#if defined(r_showNormalMaps)
    outputColor = vec4(normal * 0.5 + 0.5, 1.0);
#elif defined(r_showMaterialMaps)
    outputColor = material;
#elif defined(r_showLightMaps) && defined(USE_LIGHT_MAPPING)
    outputColor = lightMapTexel;
#elif defined(r_showDeluxeMaps) && defined(USE_DELUXE_MAPPING)
    outputColor = deluxe;
#elif defined(r_showReflectionMaps) && defined(USE_REFLECTIVE_SPECULAR)
    vec3 reflected = reflect(-viewDir, normal);
    outputColor = vec4(mix(textureCube(u_EnvironmentMap0, reflected), textureCube(u_EnvironmentMap1, reflected),
                           u_EnvironmentInterpolation).rgb * unlitScale, 1.0);
#elif defined(r_showVertexColors) && defined(USE_BSP_SURFACE)
    // The texture's alpha stays, so that marks drawn on top do not hide the world's texture.
    outputColor = vec4(1.0, 1.0, 1.0, outputColor.a) * var_Color;
#elif defined(r_showVertexColors)
    outputColor.rgb = vec3(0.0);
#elif defined(USE_MATERIAL_SYSTEM) && defined(r_showGlobalMaterials)
    outputColor.rgb = (u_MaterialColour + lightColor * u_MaterialColour) * unlitScale;
#endif
}
