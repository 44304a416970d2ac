// Stages that reflect the cube map of a reflection probe, about the normal of a normal map.

#define REFLECTION_CB_GLSL

#insert reliefMapping_fp

uniform samplerCube u_ColorMapCube;
uniform vec3 u_ViewOrigin;
uniform float u_InverseLightFactor;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoords;
IN(smooth) vec3 var_Tangent;
IN(smooth) vec3 var_Binormal;
IN(smooth) vec3 var_Normal;

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

    vec3 viewDir = normalize(var_Position - u_ViewOrigin); // from the eye
    mat3 tangentToWorld = mat3(var_Tangent, var_Binormal, var_Normal);

    vec2 texCoords = var_TexCoords;
#if defined(USE_RELIEF_MAPPING)
    // The relief search wants the direction towards the viewer.
    texCoords += ReliefTexOffset(texCoords, -viewDir, tangentToWorld, u_HeightMap);
#endif

#if defined(r_normalMapping)
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld, u_NormalMap);
#else
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld);
#endif

    // A probe holds the picture after the camera pass, which multiplies by the light factor; undo it here so that
    // the camera pass of this view does not apply it twice.
#if defined(r_showCubeProbes)
    vec4 color = textureCube(u_ColorMapCube, normalize(var_Position));
#else
    vec4 color = textureCube(u_ColorMapCube, reflect(viewDir, normal));
#endif
    color.rgb *= u_InverseLightFactor;
    outputColor = color;
}
