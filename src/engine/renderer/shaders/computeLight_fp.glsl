// How a surface is lit: by a light map or the light grid, along a deluxe map or the grid's directions, and by the
// tiled dynamic lights. Insert at file scope, before reliefMapping_fp. A source that needs the grid reader and the
// directed light in every permutation defines LIGHT_FUNCTIONS_ALWAYS in front of the insert.

#define COMPUTELIGHT_GLSL

#if !defined(USE_BSP_SURFACE)
#define USE_MODEL_SURFACE
#endif

#if !defined(USE_GRID_LIGHTING)
#define USE_LIGHT_MAPPING
#endif

#if defined(r_realtimeLighting) && r_realtimeLightingRenderer == 1
#define USE_TILED_LIGHTS
#endif

#if defined(USE_DELUXE_MAPPING) || defined(USE_GRID_DELUXE_MAPPING) || defined(USE_TILED_LIGHTS) || defined(LIGHT_FUNCTIONS_ALWAYS)
#define USE_DIRECTED_LIGHT
#endif

#if defined(USE_REFLECTIVE_SPECULAR)
uniform samplerCube u_EnvironmentMap0;
uniform samplerCube u_EnvironmentMap1;
uniform float u_EnvironmentInterpolation;
#endif

#if defined(USE_GRID_LIGHTING) || defined(USE_GRID_DELUXE_MAPPING) || defined(LIGHT_FUNCTIONS_ALWAYS)
// The alpha of a grid texel is the ambient share of its colour, halved.
void ReadLightGrid(in vec4 texel, out vec3 ambientColor, out vec3 lightColor) {
    float ambientScale = 2.0 * texel.a;
    ambientColor = ambientScale * texel.rgb;
    lightColor = (2.0 - ambientScale) * texel.rgb;
}
#endif

#if defined(USE_GRID_DELUXE_MAPPING) || defined(LIGHT_FUNCTIONS_ALWAYS)
// The direction texel is offset by 128; a grid point without a direction lights the surface head on.
vec3 GridLightDirection(in vec4 texel, in vec3 normal) {
    vec3 direction = texel.xyz - 128.0 / 255.0;
    return dot(direction, direction) > 1e-8 ? normalize(direction) : normal;
}
#endif

#if (defined(USE_DIRECTED_LIGHT) || defined(r_realtimeLighting)) && defined(r_specularMapping) && !defined(USE_PHYSICAL_MAPPING)
#define USE_SPECULAR_TERM
uniform vec2 u_SpecularExponent;

// The material's alpha chooses the exponent between the two ends that u_SpecularExponent gives.
vec3 computeSpecularity(in vec3 lightColor, in vec4 material, in float NdotH) {
    return lightColor * material.rgb * pow(NdotH, u_SpecularExponent.x * material.a + u_SpecularExponent.y) *
           r_SpecularScale;
}
#endif

#if defined(USE_DIRECTED_LIGHT)
// L, N and V are unit vectors: towards the light, out of the surface and towards the viewer.
void computeDeluxeLight(in vec3 L, in vec3 N, in vec3 V, in vec3 lightColor, in vec4 diffuse, in vec4 material,
                        inout vec4 color
#if defined(USE_REFLECTIVE_SPECULAR)
                        , in samplerCube environmentMap0, in samplerCube environmentMap1
#endif
) {
    vec3 H = normalize(L + V);
    float NdotH = clamp(dot(N, H), 0.0, 1.0);

    float NdotL = dot(N, L);
#if defined(USE_MODEL_SURFACE) && defined(r_halfLambertLighting)
    NdotL = 0.5 * NdotL + 0.5;
    NdotL *= NdotL;
#endif
    NdotL = clamp(NdotL, 0.0, 1.0);

#if defined(USE_PHYSICAL_MAPPING)
    // The material map holds occlusion, roughness and metalness; occlusion is not used.
    float NdotV = clamp(dot(N, V), 0.0, 1.0);
    float roughness = material.g;
    float metalness = material.b;
    float alpha = roughness * roughness;
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;

    float D = alpha / (NdotH * NdotH * (alpha * alpha - 1.0) + 1.0);
    D *= D;
    vec3 F0 = mix(vec3(0.04), diffuse.rgb, metalness);
    vec3 F = F0 + (1.0 - F0) * pow(1.0 - NdotH, 5.0);
    float G = NdotL / (NdotL * (1.0 - k) + k) * NdotV / (NdotV * (1.0 - k) + k);

    vec3 diffuseTerm = NdotL * diffuse.rgb * (1.0 - metalness);
    vec3 specularTerm = D * F * G / max(4.0 * NdotL * NdotV, 0.0001);
    color.rgb += (diffuseTerm + specularTerm) * lightColor * NdotL;
    color.a = mix(diffuse.a, 1.0, pow(1.0 - NdotV, 5.0));
#else
#if defined(USE_REFLECTIVE_SPECULAR)
    vec3 R = reflect(-V, N);
    material.rgb *= mix(textureCube(environmentMap0, R), textureCube(environmentMap1, R),
                        u_EnvironmentInterpolation).rgb;
#endif
    color.rgb += lightColor * NdotL * diffuse.rgb;
#if defined(USE_SPECULAR_TERM)
    color.rgb += computeSpecularity(lightColor, material, NdotH);
#endif
#endif
}
#endif

#if !defined(USE_DELUXE_MAPPING) && !defined(USE_GRID_DELUXE_MAPPING)
void computeLight(in vec3 lightColor, in vec4 diffuse, inout vec4 color) {
    color.rgb += lightColor * diffuse.rgb;
}
#endif

#if defined(USE_TILED_LIGHTS)
// 48 bytes each, as the engine writes them. type: 0 point, 1 spot, 2 sun. angle: the cosine of a spot's cone.
struct Light {
    vec3 center;
    float radius;
    vec3 color;
    float type;
    vec3 direction;
    float angle;
};

layout(std140) uniform u_Lights {
    Light lights[MAX_REF_LIGHTS];
};

uniform int u_numLights;
uniform usampler3D u_LightTiles;

// A texel of a tile's layer holds 16 light numbers of 8 bits, low byte first; 0 ends the list.
const int lightsPerLayer = 16;
const int numLayers = MAX_REF_LIGHTS / 256;
const vec3 tileScale = vec3(r_tileStep, 1.0 / float(numLayers));

void computeDynamicLight(in int index, in vec3 P, in vec3 N, in vec3 V, in vec4 diffuse, in vec4 material,
                         inout vec4 color
#if defined(USE_REFLECTIVE_SPECULAR)
                         , in samplerCube environmentMap0, in samplerCube environmentMap1
#endif
) {
    Light light = lights[index];
    vec3 L;
    float attenuation;
    if (light.type == 2.0) {
        L = light.direction;
        attenuation = 1.0;
    } else {
        vec3 toLight = light.center - P;
        float t = 1.0 + 2.57 * length(toLight) / light.radius;
        attenuation = 1.0 / (t * t);
        L = normalize(toLight);
        if (light.type == 1.0 && dot(L, light.direction) <= light.angle)
            attenuation = 0.0;
    }
    computeDeluxeLight(L, N, V, attenuation * attenuation * light.color, diffuse, material, color
#if defined(USE_REFLECTIVE_SPECULAR)
                       , environmentMap0, environmentMap1
#endif
    );
}

uvec4 fetchIdxs(in vec3 coords, in usampler3D tiles) {
    return texture3D(tiles, coords);
}

uint nextIdx(in int count, in uvec4 idxs) {
    int component = count / 4;
    int shift = 8 * (count - 4 * component);
    return (idxs[component] >> uint(shift)) & 255u;
}

void computeDynamicLights(in vec3 P, in vec3 N, in vec3 V, in vec4 diffuse, in vec4 material, inout vec4 color,
                          in usampler3D tiles
#if defined(USE_REFLECTIVE_SPECULAR)
                          , in samplerCube environmentMap0, in samplerCube environmentMap1
#endif
) {
    vec2 tile = floor(gl_FragCoord.xy / float(TILE_SIZE)) + 0.5;
    int applied = 0;
    for (int layer = 0; layer < numLayers; layer++) {
        uvec4 idxs = fetchIdxs(tileScale * vec3(tile, float(layer) + 0.5), tiles);
        for (int i = 0; i < lightsPerLayer; i++) {
            uint number = nextIdx(i, idxs);
            if (number == 0u)
                break;
            computeDynamicLight(int(number - 1u) * numLayers + layer, P, N, V, diffuse, material, color
#if defined(USE_REFLECTIVE_SPECULAR)
                                , environmentMap0, environmentMap1
#endif
            );
            applied++;
        }
    }
#if defined(r_showLightTiles)
    // Counts the lights of all layers.
    if (applied > 0)
        color = vec4(vec3(float(applied) / float(u_numLights)), 1.0);
#endif
}
#endif
