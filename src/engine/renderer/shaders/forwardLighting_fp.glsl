// One dynamic light on a surface: a point light, a projected light (LIGHT_PROJ) or the sun (LIGHT_DIRECTIONAL), with
// its shadow maps under USE_SHADOWING. A light of negative scale darkens, and draws a grey for the blend to multiply.

#insert computeLight_fp
#insert reliefMapping_fp

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_MaterialMap;
uniform float u_AlphaThreshold;
uniform vec3 u_ViewOrigin;
uniform vec3 u_LightColor;
uniform float u_InverseLightFactor;
uniform float u_LightScale;

#if defined(LIGHT_DIRECTIONAL)
uniform vec3 u_LightDir;
#else
uniform sampler2D u_AttenuationMapXY;
uniform sampler2D u_AttenuationMapZ;
uniform vec3 u_LightOrigin;
uniform float u_LightRadius;
#endif

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoord;
IN(smooth) vec4 var_TexAttenuation;
IN(smooth) vec4 var_Color;
IN(smooth) vec3 var_Tangent;
IN(smooth) vec3 var_Binormal;
IN(smooth) vec3 var_Normal;

DECLARE_OUTPUT(vec4)

#if defined(USE_SHADOWING)

uniform float u_ShadowTexelSize;
uniform float u_ShadowBlur;

#if defined(LIGHT_DIRECTIONAL) || defined(LIGHT_PROJ)
uniform mat4 u_ShadowMatrix[MAX_SHADOWMAPS];
#endif

// Keeps a surface from shadowing itself.
const float SHADOW_BIAS = 0.010;

// One- and two-channel maps are luminance-alpha textures where red-green ones are missing.
#if defined(HAVE_ARB_texture_rg)
#define FIRST_TWO(texel) (texel).rg
#else
#define FIRST_TWO(texel) (texel).ar
#endif

#if defined(EVSM)
// A depth from 0 to 1 as its positive and its negative exponential.
vec2 WarpDepth(float depth) {
    float centred = 2.0 * depth - 1.0;
    return vec2(exp(r_EVSMExponents.x * centred), -exp(-r_EVSMExponents.y * centred));
}
#endif

// The four moments of a shadow-map texel: two pairs, alike except in the exponential mode.
vec4 Moments(vec4 texel) {
#if defined(EVSM) && defined(r_EVSMPostProcess)
    vec2 warped = WarpDepth(FIRST_TWO(texel).x);
    return vec4(warped.x, warped.x * warped.x, warped.y, warped.y * warped.y);
#elif defined(EVSM)
    return texel;
#else
    vec2 moments = FIRST_TWO(texel);
    return vec4(moments, moments);
#endif
}

#if defined(VSM) || defined(EVSM)
// The one-tailed Chebyshev bound on the share of casters beyond `distance`.
float ChebyshevUpperBound(vec2 moments, float distance, float minVariance) {
    float variance = max(moments.y - moments.x * moments.x, max(minVariance, VSM_EPSILON));
    float d = distance - moments.x;
    float pMax = variance / (variance + d * d);
#if defined(r_lightBleedReduction)
    pMax = clamp((pMax - r_lightBleedReduction) / (1.0 - r_lightBleedReduction), 0.0, 1.0);
#endif
    return distance <= moments.x ? 1.0 : pMax;
}
#endif

// 1 where the light arrives, 0 in full shadow. A darkening light reverses the test and limits it to where the clip
// map holds a caster. `debug` receives the values that r_debugShadowMaps shows.
float ShadowTest(vec4 moments, vec4 clipMoments, float distance, out vec2 debug) {
    float shadow = 1.0;
    bool darkening = u_LightScale < 0.0;
    debug = vec2(0.0);
#if defined(ESM)
    debug = vec2(moments.x, distance - moments.x);
    if (distance <= 1.0)
        shadow = distance <= moments.x ? 1.0 : 0.0;
    if (darkening)
        shadow = (1.0 - shadow) * (distance <= clipMoments.x ? 1.0 : 0.0);
#elif defined(VSM)
#if defined(VSM_CLAMP)
    moments = 2.0 * (moments - 0.5);
    clipMoments = 2.0 * (clipMoments - 0.5);
#endif
    debug = vec2(moments.x, distance - moments.x);
    shadow = ChebyshevUpperBound(moments.xy, distance, VSM_EPSILON);
    if (darkening)
        shadow = (1.0 - shadow) * ChebyshevUpperBound(clipMoments.xy, distance, VSM_EPSILON);
#elif defined(EVSM)
    vec2 warped = WarpDepth(distance);
    vec2 minVariance = VSM_EPSILON * r_EVSMExponents * warped;
    minVariance *= minVariance;
    debug = vec2(ChebyshevUpperBound(moments.xy, warped.x, minVariance.x),
                 ChebyshevUpperBound(moments.zw, warped.y, minVariance.y));
    shadow = min(debug.x, debug.y);
    if (darkening) {
        float clipped = min(ChebyshevUpperBound(clipMoments.xy, warped.x, minVariance.x),
                            ChebyshevUpperBound(clipMoments.zw, warped.y, minVariance.y));
        shadow = (1.0 - shadow) * (1.0 - clipped);
    }
#endif
    return shadow;
}

#if defined(r_debugShadowMaps)
// The setting's bits choose what is shown: 1 the first value in red, 2 the second in green, 4 the result in blue.
vec4 ShadowDebugColor(vec2 values, float shadow) {
    vec4 color = vec4(0.0, 0.0, 0.0, 1.0);
#if (r_debugShadowMaps & 1) != 0
    color.r = values.x;
#endif
#if (r_debugShadowMaps & 2) != 0
    color.g = values.y;
#endif
#if (r_debugShadowMaps & 4) != 0
    color.b = shadow;
#endif
    return color;
}
#endif

#if defined(r_PCFSamples)
// A pseudo-random offset of the given length, different for each sample and pixel.
vec3 FilterOffset(int i, int j, float width) {
    vec2 seed = gl_FragCoord.xy / r_FBufSize + vec2(i, j);
    float r = fract(sin(dot(seed, vec2(12.9898, 78.233))) * 43758.5453);
    float angle = 2.0 * M_PI * r;
    return normalize(vec3(cos(angle), sin(angle), r)) * width;
}

const int FILTER_SAMPLES = int(r_PCFSamples);
#endif

#if defined(LIGHT_DIRECTIONAL)

// The number of splits beyond the first.
#if defined(r_parallelShadowSplits_4)
#define SPLITS 4
#elif defined(r_parallelShadowSplits_3)
#define SPLITS 3
#elif defined(r_parallelShadowSplits_2)
#define SPLITS 2
#elif defined(r_parallelShadowSplits_1)
#define SPLITS 1
#else
#define SPLITS 0
#endif

uniform mat4 u_ViewMatrix;
uniform vec4 u_ShadowParallelSplitDistances; // where splits 0 and 1, 1 and 2, 2 and 3, 3 and 4 meet
uniform sampler2D u_ShadowMap0;
uniform sampler2D u_ShadowClipMap0;
#if SPLITS > 0
uniform sampler2D u_ShadowMap1;
uniform sampler2D u_ShadowClipMap1;
#endif
#if SPLITS > 1
uniform sampler2D u_ShadowMap2;
uniform sampler2D u_ShadowClipMap2;
#endif
#if SPLITS > 2
uniform sampler2D u_ShadowMap3;
uniform sampler2D u_ShadowClipMap3;
#endif
#if SPLITS > 3
uniform sampler2D u_ShadowMap4;
uniform sampler2D u_ShadowClipMap4;
#endif

int SunSplit(float cameraDepth) {
#if SPLITS > 0
    if (cameraDepth < u_ShadowParallelSplitDistances.x)
        return 0;
#endif
#if SPLITS > 1
    if (cameraDepth < u_ShadowParallelSplitDistances.y)
        return 1;
#endif
#if SPLITS > 2
    if (cameraDepth < u_ShadowParallelSplitDistances.z)
        return 2;
#endif
#if SPLITS > 3
    if (cameraDepth < u_ShadowParallelSplitDistances.w)
        return 3;
#endif
    return SPLITS;
}

// The sun is never filtered.
#define FETCH_SPLIT(map, clipMap) { moments = Moments(texture2DProj(map, coord)); clipMoments = Moments(texture2DProj(clipMap, coord)); }

void FetchShadowMoments(int split, vec4 coord, out vec4 moments, out vec4 clipMoments) {
    if (split == 0)
        FETCH_SPLIT(u_ShadowMap0, u_ShadowClipMap0)
#if SPLITS > 0
    else if (split == 1)
        FETCH_SPLIT(u_ShadowMap1, u_ShadowClipMap1)
#endif
#if SPLITS > 1
    else if (split == 2)
        FETCH_SPLIT(u_ShadowMap2, u_ShadowClipMap2)
#endif
#if SPLITS > 2
    else if (split == 3)
        FETCH_SPLIT(u_ShadowMap3, u_ShadowClipMap3)
#endif
#if SPLITS > 3
    else
        FETCH_SPLIT(u_ShadowMap4, u_ShadowClipMap4)
#endif
}

#if defined(r_showParallelShadowSplits)
vec4 SplitColor(int split) {
    if (split == SPLITS)
        return vec4(1.0, 0.0, 1.0, 1.0);
    if (split == 0)
        return vec4(1.0, 0.0, 0.0, 1.0);
    if (split == 1)
        return vec4(0.0, 1.0, 0.0, 1.0);
    if (split == 2)
        return vec4(0.0, 0.0, 1.0, 1.0);
    return vec4(1.0, 1.0, 0.0, 1.0);
}
#endif

#elif defined(LIGHT_PROJ)

uniform sampler2D u_ShadowMap0;
uniform sampler2D u_ShadowClipMap0;

void FetchShadowMoments(vec2 point, out vec4 moments, out vec4 clipMoments) {
#if defined(r_PCFSamples)
    float width = u_ShadowTexelSize * u_ShadowBlur;
    moments = vec4(0.0);
    clipMoments = vec4(0.0);
    for (int i = 0; i < FILTER_SAMPLES; i++) {
        for (int j = 0; j < FILTER_SAMPLES; j++) {
            vec2 at = point + FilterOffset(i, j, width).xy;
            moments += Moments(texture2D(u_ShadowMap0, at));
            clipMoments += Moments(texture2D(u_ShadowClipMap0, at));
        }
    }
    moments /= float(FILTER_SAMPLES * FILTER_SAMPLES);
    clipMoments /= float(FILTER_SAMPLES * FILTER_SAMPLES);
#else
    moments = Moments(texture2D(u_ShadowMap0, point));
    clipMoments = Moments(texture2D(u_ShadowClipMap0, point));
#endif
}

#else

uniform samplerCube u_ShadowMap;
uniform samplerCube u_ShadowClipMap;

// `ray` runs from the light to the surface.
void FetchShadowMoments(vec3 ray, out vec4 moments, out vec4 clipMoments) {
#if defined(r_PCFSamples)
    float width = u_ShadowTexelSize * u_ShadowBlur * length(ray);
    vec3 forward = normalize(ray);
    vec3 right = vec3(forward.z, -forward.x, forward.y);
    right = normalize(right - forward * dot(right, forward));
    vec3 up = cross(right, forward);
    moments = vec4(0.0);
    clipMoments = vec4(0.0);
    for (int i = 0; i < FILTER_SAMPLES; i++) {
        for (int j = 0; j < FILTER_SAMPLES; j++) {
            vec3 offset = FilterOffset(i, j, width);
            vec3 along = ray + right * offset.x + up * offset.y;
            moments += Moments(textureCube(u_ShadowMap, along));
            clipMoments += Moments(textureCube(u_ShadowClipMap, along));
        }
    }
    moments /= float(FILTER_SAMPLES * FILTER_SAMPLES);
    clipMoments /= float(FILTER_SAMPLES * FILTER_SAMPLES);
#else
    moments = Moments(textureCube(u_ShadowMap, ray));
    clipMoments = Moments(textureCube(u_ShadowClipMap, ray));
#endif
}

#endif

#endif // USE_SHADOWING

void main() {
    #insert material_fp

    float shadow = 1.0;
#if defined(USE_SHADOWING)
    vec4 moments, clipMoments;
    float distance;
#if defined(LIGHT_DIRECTIONAL)
    int split = SunSplit(-(u_ViewMatrix * vec4(var_Position, 1.0)).z);
    vec4 shadowCoord = u_ShadowMatrix[split] * vec4(var_Position, 1.0);
    FetchShadowMoments(split, shadowCoord, moments, clipMoments);
    distance = shadowCoord.z - SHADOW_BIAS;
#if defined(r_showParallelShadowSplits)
    outputColor = SplitColor(split);
    return;
#endif
#elif defined(LIGHT_PROJ)
    distance = length(var_Position - u_LightOrigin) / u_LightRadius - SHADOW_BIAS;
    if (distance >= 1.0)
        discard;
    vec4 shadowCoord = u_ShadowMatrix[0] * vec4(var_Position, 1.0);
    FetchShadowMoments(shadowCoord.xy / shadowCoord.w, moments, clipMoments);
#else
    vec3 ray = var_Position - u_LightOrigin;
    distance = length(ray) / u_LightRadius - SHADOW_BIAS;
    FetchShadowMoments(ray, moments, clipMoments);
#endif
    vec2 shadowValues;
    shadow = ShadowTest(moments, clipMoments, distance, shadowValues);
#if defined(r_debugShadowMaps)
    outputColor = ShadowDebugColor(shadowValues, shadow);
    return;
#endif
    if (shadow <= 0.0)
        discard;
#endif

#if defined(LIGHT_DIRECTIONAL)
    vec3 lightDir = u_LightDir;
#else
    vec3 lightDir = normalize(u_LightOrigin - var_Position);
#endif
    vec3 viewDir = normalize(u_ViewOrigin - var_Position);
    mat3 tangentToWorld = mat3(var_Tangent, var_Binormal, var_Normal);

    vec2 texCoord = var_TexCoord;
#if defined(USE_RELIEF_MAPPING)
    texCoord += ReliefTexOffset(texCoord, viewDir, tangentToWorld, u_HeightMap);
#endif

#if defined(r_normalMapping)
    vec3 normal = NormalInWorldSpace(texCoord, tangentToWorld, u_NormalMap);
#else
    vec3 normal = NormalInWorldSpace(texCoord, tangentToWorld);
#endif
    float NdotL = clamp(dot(normal, lightDir), 0.0, 1.0);

    vec4 diffuse = texture2D(u_DiffuseMap, texCoord);
    if (abs(diffuse.a + u_AlphaThreshold) <= 1.0)
        discard;
    vec4 color = vec4(diffuse.rgb * u_LightColor * NdotL, diffuse.a);

#if defined(r_specularMapping)
    vec3 halfway = normalize(lightDir + viewDir);
    vec4 material = texture2D(u_MaterialMap, texCoord);
    color.rgb += computeSpecularity(u_LightColor, material, clamp(dot(normal, halfway), 0.0, 1.0));
#endif

#if defined(LIGHT_PROJ)
    vec3 across = texture2DProj(u_AttenuationMapXY, var_TexAttenuation.xyw).rgb;
    vec3 along = texture2D(u_AttenuationMapZ, vec2(var_TexAttenuation.z + 0.5, 0.0)).rgb;
    color.rgb *= across * along;
#elif !defined(LIGHT_DIRECTIONAL)
    vec3 across = texture2D(u_AttenuationMapXY, var_TexAttenuation.xy).rgb;
    vec3 along = texture2D(u_AttenuationMapZ, vec2(var_TexAttenuation.z, 0.0)).rgb;
    color.rgb *= across * along;
#endif

    color.rgb *= abs(u_LightScale) * u_InverseLightFactor * shadow * var_Color.rgb;
    if (u_LightScale < 0.0)
        color.rgb = vec3(clamp((color.r + color.g + color.b) * 0.3333, 0.3, 0.7));
    outputColor = color;
}
