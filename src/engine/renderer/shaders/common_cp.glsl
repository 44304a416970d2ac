// What the compute programs of the material system share. The engine writes these records in the std430 layout.

// A std140 array has a stride of 16 bytes, so small values come packed in uvec4s.
#define UINT_FROM_UVEC4_ARRAY(array, id) (array[uint(id) / 4u][uint(id) % 4u])
#define UVEC2_FROM_UVEC4_ARRAY(array, id) (uint(id) % 2u == 0u ? array[uint(id) / 2u].xy : array[uint(id) / 2u].zw)

#define FLAT_INDEX(cell, size) ((cell).z * (size).x * (size).y + (cell).y * (size).x + (cell).x)
#define GLOBAL_GROUP_ID FLAT_INDEX(gl_WorkGroupID, gl_NumWorkGroups)
#define GLOBAL_INVOCATION_ID FLAT_INDEX(gl_GlobalInvocationID, gl_NumWorkGroups * gl_WorkGroupSize)

struct BoundingSphere {
    vec3 origin;
    float radius;
};

// The count is 0 until a map is loaded, and an array cannot be empty.
#if MAX_SURFACE_COMMANDS > 0
struct SurfaceDescriptor {
    BoundingSphere boundingSphere;
    uint surfaceCommandIDs[MAX_SURFACE_COMMANDS];
};
#endif

struct PortalSurface {
    BoundingSphere boundingSphere;
    uint drawSurfID;
    float distance;
    vec2 padding;
};

// As the GL reads it for an indexed indirect draw.
struct GLIndirectCommand {
    uint count;
    uint instanceCount;
    uint firstIndex;
    int baseVertex;
    uint baseInstance;
};

struct IndirectCompactCommand {
    uint count;
    uint firstIndex;
    uint baseInstance;
};

struct SurfaceCommand {
    bool enabled;
    IndirectCompactCommand drawCommand;
};
