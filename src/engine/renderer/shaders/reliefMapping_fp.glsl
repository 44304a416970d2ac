// Normals from normal maps, and the parallax offset of a height field. Insert at file scope, after computeLight_fp.
// With USE_HEIGHTMAP_IN_NORMALMAP the height is the normal map's alpha, and material_fp names that map u_HeightMap.

#define RELIEFMAPPING_GLSL

#if defined(r_normalMapping) || defined(USE_HEIGHTMAP_IN_NORMALMAP)
uniform sampler2D u_NormalMap;
#endif

#if defined(r_normalMapping)
uniform vec3 u_NormalScale; // a z of 0 leaves the normal unscaled
#endif

#if defined(USE_RELIEF_MAPPING)
#if !defined(USE_HEIGHTMAP_IN_NORMALMAP)
uniform sampler2D u_HeightMap;
#endif
uniform float u_ReliefDepthScale;
uniform float u_ReliefOffsetBias;
#endif

#if defined(r_normalMapping)

// The maps point y down, the engine's frame up.
vec3 NormalInTangentSpace(vec2 texCoord, in sampler2D normalMap) {
    vec3 normal;
#if defined(USE_HEIGHTMAP_IN_NORMALMAP)
    normal = 2.0 * texture2D(normalMap, texCoord).rgb - 1.0;
#else
    // x is in red with alpha at 1, or in alpha with red at 1: the product serves both.
    vec4 texel = texture2D(normalMap, texCoord);
    normal = texel.rga;
    normal.x *= normal.z;
    normal.xy = 2.0 * normal.xy - 1.0;
    // Compressed maps can reach beyond the unit circle.
    normal.z = sqrt(max(0.0, 1.0 - dot(normal.xy, normal.xy)));
#endif
    if (u_NormalScale.z != 0.0)
        normal *= u_NormalScale;
    normal.y = -normal.y;
    return normal;
}

// The matrix has the tangent, binormal and normal as its columns.
vec3 NormalInWorldSpace(vec2 texCoord, mat3 tangentToWorld, in sampler2D normalMap) {
    return normalize(tangentToWorld * NormalInTangentSpace(texCoord, normalMap));
}

#else

vec3 NormalInTangentSpace(vec2 texCoord) {
    return vec3(0.0, 0.0, 1.0);
}

vec3 NormalInWorldSpace(vec2 texCoord, mat3 tangentToWorld) {
    return normalize(tangentToWorld * NormalInTangentSpace(texCoord));
}

#endif

#if defined(USE_RELIEF_MAPPING)

float HeightFieldDepth(vec2 texCoord, in sampler2D heightMap) {
#if defined(USE_HEIGHTMAP_IN_NORMALMAP)
    float height = texture2D(heightMap, texCoord).a;
#else
    float height = texture2D(heightMap, texCoord).g;
#endif
    return 1.0 - u_ReliefOffsetBias - height;
}

// Where the ray towards the viewer (`viewer`, in world space) leaves the height field: a linear search, refined by a
// binary one. The result is added to the texture coordinates.
vec2 ReliefTexOffset(vec2 texCoord, vec3 viewer, mat3 tangentToWorld, in sampler2D heightMap) {
    vec3 ray = normalize(transpose(tangentToWorld) * viewer);
    vec2 displacement = ray.xy * -u_ReliefDepthScale / ray.z;

    const int LINEAR_STEPS = 16;
    float stepSize = 1.0 / float(LINEAR_STEPS);
    float depth = 0.0;
    float best = 1.0;
    for (int i = 0; i < LINEAR_STEPS - 1; i++) {
        depth += stepSize;
        if (depth >= HeightFieldDepth(texCoord + displacement * depth, heightMap)) {
            best = depth;
            break;
        }
    }

    depth = best;
    for (int i = 0; i < 6; i++) {
        stepSize *= 0.5;
        if (depth >= HeightFieldDepth(texCoord + displacement * depth, heightMap)) {
            best = depth;
            depth -= 2.0 * stepSize;
        }
        depth += stepSize;
    }
    return best * displacement;
}

#endif
