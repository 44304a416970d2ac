// Normals from normal maps, and the parallax offset of relief mapping. Insert at file scope, after computeLight_fp
// where both are used. Without r_normalMapping the functions take no normal map.

#define RELIEFMAPPING_GLSL

#if defined(r_normalMapping) || defined(USE_HEIGHTMAP_IN_NORMALMAP)
uniform sampler2D u_NormalMap;
#endif

#if defined(r_normalMapping)
uniform vec3 u_NormalScale;
#endif

#if defined(USE_RELIEF_MAPPING)
#if !defined(USE_HEIGHTMAP_IN_NORMALMAP)
uniform sampler2D u_HeightMap;
#endif
uniform float u_ReliefDepthScale;
uniform float u_ReliefOffsetBias;
#endif

#if defined(r_normalMapping)
// The maps keep the +X, -Y, +Z convention; the engine's frame is +X, +Y, +Z.
vec3 NormalInTangentSpace(in vec2 texCoord, in sampler2D normalMap) {
    vec3 normal;
#if defined(USE_HEIGHTMAP_IN_NORMALMAP)
    normal = 2.0 * texture2D(normalMap, texCoord).rgb - 1.0;
#else
    // X is in red with alpha at 1, or in alpha with red at 1: the product serves both.
    normal = texture2D(normalMap, texCoord).rga;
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

// The columns of tangentToWorld are the tangent, the binormal and the normal.
vec3 NormalInWorldSpace(in vec2 texCoord, in mat3 tangentToWorld, in sampler2D normalMap) {
    return normalize(tangentToWorld * NormalInTangentSpace(texCoord, normalMap));
}
#else
vec3 NormalInTangentSpace(in vec2 texCoord) {
    return vec3(0.0, 0.0, 1.0);
}

vec3 NormalInWorldSpace(in vec2 texCoord, in mat3 tangentToWorld) {
    return normalize(tangentToWorld * NormalInTangentSpace(texCoord));
}
#endif

#if defined(USE_RELIEF_MAPPING)
// How far below the top of the height field its surface lies at the point.
float ReliefDepth(in vec2 texCoord, in sampler2D heightMap, in float top) {
#if defined(USE_HEIGHTMAP_IN_NORMALMAP)
    return top - texture2D(heightMap, texCoord).a;
#else
    return top - texture2D(heightMap, texCoord).g;
#endif
}

// The offset to add to the texture coordinates: where the ray towards the viewer, V, meets the height field.
vec2 ReliefTexOffset(in vec2 texCoord, in vec3 V, in mat3 tangentToWorld, in sampler2D heightMap) {
    vec3 view = normalize(V * tangentToWorld);
    vec2 displacement = view.xy * -u_ReliefDepthScale / view.z;
    float top = 1.0 - u_ReliefOffsetBias;

    const int linearSteps = 16;
    const int binarySteps = 6;
    float stride = 1.0 / float(linearSteps);
    float depth = 0.0;
    float best = 1.0;
    for (int i = 0; i < linearSteps - 1; i++) {
        depth += stride;
        if (depth >= ReliefDepth(texCoord + displacement * depth, heightMap, top)) {
            best = depth;
            break;
        }
    }

    depth = best;
    for (int i = 0; i < binarySteps; i++) {
        stride *= 0.5;
        if (depth >= ReliefDepth(texCoord + displacement * depth, heightMap, top)) {
            best = depth;
            depth -= 2.0 * stride;
        }
        depth += stride;
    }
    return best * displacement;
}
#endif
