// A water-like surface: the scene behind it, refracted, mixed with the portal view's reflection by a Fresnel term;
// the water between the surface and what lies behind it fogs the view, and the light grid adds a highlight.

#define LIQUID_GLSL
#define LIGHT_FUNCTIONS_ALWAYS

#insert computeLight_fp
#insert reliefMapping_fp

uniform sampler2D u_CurrentMap;
uniform sampler2D u_PortalMap;
uniform sampler2D u_DepthMap;
uniform sampler3D u_LightGrid1;
uniform sampler3D u_LightGrid2;

uniform vec3 u_ViewOrigin;
uniform float u_RefractionIndex;
uniform mat4 u_UnprojectMatrix;
uniform float u_FresnelPower;
uniform float u_FresnelScale;
uniform float u_FresnelBias;
uniform float u_FogDensity;
uniform vec3 u_FogColor;
uniform vec3 u_LightGridOrigin;
uniform vec3 u_LightGridScale;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoords;
IN(smooth) vec3 var_Tangent;
IN(smooth) vec3 var_Binormal;
IN(smooth) vec3 var_Normal;

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

    vec3 viewDir = normalize(u_ViewOrigin - var_Position);
    mat3 tangentToWorld = mat3(var_Tangent, var_Binormal, var_Normal);
    if (gl_FrontFacing)
        tangentToWorld = -tangentToWorld;

    vec2 st = gl_FragCoord.st / r_FBufSize;
    vec2 texCoords = var_TexCoords;
#if defined(USE_RELIEF_MAPPING)
    vec2 offset = ReliefTexOffset(texCoords, viewDir, tangentToWorld, u_HeightMap);
    st += offset;
    texCoords += offset;
#endif

#if defined(r_normalMapping)
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld, u_NormalMap);
#else
    vec3 normal = NormalInWorldSpace(texCoords, tangentToWorld);
#endif

    float fresnel = clamp(u_FresnelBias + pow(1.0 - dot(viewDir, normal), u_FresnelPower) * u_FresnelScale, 0.0, 1.0);
    vec3 refracted = texture2D(u_CurrentMap, st).rgb;
    vec4 reflected = vec4(texture2D(u_PortalMap, st).rgb, 1.0);
    vec4 color = vec4(mix(refracted, reflected.rgb, fresnel), 1.0);

    if (u_FogDensity > 0.0) {
        float depth = texture2D(u_DepthMap, st).r;
        vec4 behind = u_UnprojectMatrix * vec4(gl_FragCoord.xy, depth, 1.0);
        behind.xyz /= behind.w;
        float water = distance(behind.xyz, var_Position);
        float clear = exp2(-abs(water * u_FogDensity));
        color.rgb = mix(u_FogColor, color.rgb, clear);
    }

    vec3 gridPosition = (var_Position - u_LightGridOrigin) * u_LightGridScale;
    vec3 ambientColor, lightColor;
    ReadLightGrid(texture3D(u_LightGrid1, gridPosition), ambientColor, lightColor);
    vec3 lightDir = GridLightDirection(texture3D(u_LightGrid2, gridPosition), normal);
    computeDeluxeLight(lightDir, normal, viewDir, lightColor, vec4(0.0, 0.0, 0.0, 1.0), reflected, color);

#if defined(r_showNormalMaps)
    color = vec4(normal * 0.5 + 0.5, 1.0);
#endif
    outputColor = color;
}
