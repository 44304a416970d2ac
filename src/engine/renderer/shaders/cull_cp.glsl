// Tests each world surface's bounding sphere against the view frustum and, in the main view, against the depth
// pyramid, and switches the surface's draw commands on or off. Portal surfaces get their distance, or -1 when culled.

#insert common_cp

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D depthImage;

layout(std430, binding = 1) readonly buffer surfaceDescriptorsSSBO {
    SurfaceDescriptor surfaceDescriptors[];
};

layout(std430, binding = 2) writeonly buffer surfaceCommandsSSBO {
    SurfaceCommand surfaceCommands[];
};

layout(std430, binding = 5) buffer portalSurfacesSSBO {
    PortalSurface portalSurfaces[];
};

#if defined(r_materialDebug)
layout(std430, binding = 10) writeonly buffer debugSSBO {
    uvec4 debugRecords[];
};
#endif

uniform uint u_Frame;
uniform uint u_ViewID;
uniform uint u_TotalDrawSurfs;
uniform uint u_SurfaceCommandsOffset;
uniform vec4 u_Frustum[6];
uniform bool u_UseFrustumCulling;
uniform bool u_UseOcclusionCulling;
uniform vec3 u_CameraPosition;
uniform mat4 u_ModelViewMatrix;
uniform uint u_FirstPortalGroup;
uniform uint u_TotalPortals;
uniform uint u_ViewWidth;
uniform uint u_ViewHeight;
uniform float u_P00;
uniform float u_P11;

// The far plane, the last, always encloses the map.
bool OutsideFrustum(in BoundingSphere sphere) {
    for (int i = 0; i < 5; i++) {
        if (dot(u_Frustum[i].xyz, sphere.origin) - u_Frustum[i].w < -sphere.radius)
            return true;
    }
    return false;
}

// One extent of a sphere's projection, in units of the view's tangents; (-1, 1) when it cannot be bounded.
vec2 ProjectedExtent(float along, float depth, float radius) {
    float q = depth * depth - radius * radius;
    if (along * along + q < 0.0)
        return vec2(-1.0, 1.0);
    float v = sqrt(along * along + q);
    return vec2((v * along - radius * depth) / (v * depth + radius * along),
                (v * along + radius * depth) / (v * depth - radius * along));
}

// The sphere's box on the screen, as (x0, y0, x1, y1) from 0 to 1. False when the sphere reaches the near plane.
bool ProjectSphere(in vec3 centre, in float radius, out vec4 box) {
    if (-centre.z - radius < r_zNear)
        return false;
    vec2 x = ProjectedExtent(centre.x, centre.z, radius);
    vec2 y = ProjectedExtent(centre.y, centre.z, radius);
    box = vec4(x.x * u_P00, y.x * u_P11, x.y * u_P00, y.y * u_P11).xwzy * vec4(0.5, -0.5, 0.5, -0.5) + 0.5;
    box.xz = vec2(min(1.0 - box.x, 1.0 - box.z), max(1.0 - box.x, 1.0 - box.z));
    return true;
}

ivec2 Neighbour(in vec2 position, in ivec2 texel) {
    return texel + ivec2(fract(position.x) >= 0.5 ? 1 : -1, fract(position.y) >= 0.5 ? 1 : -1);
}

// Whether everything drawn where the sphere's box falls lies in front of the sphere's nearest point.
bool Occluded(in BoundingSphere sphere) {
    vec3 centre = (u_ModelViewMatrix * vec4(sphere.origin, 1.0)).xyz;
    vec4 box;
    if (!ProjectSphere(centre, sphere.radius, box))
        return false;

    vec2 viewSize = vec2(u_ViewWidth, u_ViewHeight);
    vec2 boxSize = clamp((box.zw - box.xy) * viewSize, vec2(0.0), viewSize);
    // Where the box covers about 2 x 2 texels; a box under one texel would ask for a level below 0.
    int lastLevel = int(floor(log2(float(max(u_ViewWidth, u_ViewHeight)))));
    int level = clamp(int(floor(log2(max(max(boxSize.x, boxSize.y), 1.0)))), 0, lastLevel);
    ivec2 size = max(ivec2(u_ViewWidth, u_ViewHeight) >> level, ivec2(1));

    vec2 position = vec2(size) * 0.5 * (box.xy + box.zw);
    ivec2 texel = clamp(ivec2(position), ivec2(0), size);
    ivec2 last = size - 1;
    ivec2 near = clamp(texel, ivec2(0), last);
    ivec2 other = clamp(Neighbour(position, texel), ivec2(0), last);
    float depth = max(max(texelFetch(depthImage, near, level).r, texelFetch(depthImage, ivec2(other.x, near.y), level).r),
                            max(texelFetch(depthImage, ivec2(near.x, other.y), level).r, texelFetch(depthImage, other, level).r));
    return 1.0 + r_zNear / (centre.z + sphere.radius) > depth;
}

bool Culled(in BoundingSphere sphere) {
    // A driver may miss a change of a uniform that alone decides a branch once the program has run with it (seen with
    // frustum culling turned off at run time): each switch weighs its test's result instead of guarding the test.
    if (float(u_UseFrustumCulling) * float(OutsideFrustum(sphere)) > 0.5)
        return true;
    // Portal views keep to their stencil.
    return float(u_UseOcclusionCulling && u_ViewID == 0u) * float(Occluded(sphere)) > 0.5;
}

void CullPortal(in uint portal) {
    uint entry = portal + (u_Frame * MAX_VIEWS + u_ViewID) * u_TotalPortals;
    BoundingSphere sphere = portalSurfaces[entry].boundingSphere;
    portalSurfaces[entry].distance = Culled(sphere) ? -1.0 : distance(u_CameraPosition, sphere.origin);
}

void main() {
    uint id = GLOBAL_INVOCATION_ID;
    uint portal = id - u_FirstPortalGroup * 64u;
    if (GLOBAL_GROUP_ID >= u_FirstPortalGroup) {
        if (portal < u_TotalPortals)
            CullPortal(portal);
        return;
    }
    if (id >= u_TotalDrawSurfs)
        return;

#if MAX_SURFACE_COMMANDS > 0
    SurfaceDescriptor surface = surfaceDescriptors[id];
    bool culled = Culled(surface.boundingSphere);
#if defined(r_materialDebug)
    debugRecords[5u * id] = uvec4(culled ? 1u : 0u, 0u, 0u, 0u);
#endif
    for (uint i = 0u; i < MAX_SURFACE_COMMANDS; i++) {
        uint command = surface.surfaceCommandIDs[i];
        if (command == 0u)
            break;
        surfaceCommands[command + u_SurfaceCommandsOffset - 1u].enabled = !culled;
#if defined(r_materialDebug)
        // The four records after the flag hold the first 16 numbers.
        if (i < 16u)
            debugRecords[5u * id + 1u + i / 4u][i % 4u] = command;
#endif
    }
#endif
}
