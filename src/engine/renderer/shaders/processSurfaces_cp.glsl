// Gathers the enabled draw commands of each material into the indirect-draw buffer of the view.

#insert common_cp

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 2) readonly buffer surfaceCommandsSSBO {
    SurfaceCommand surfaceCommands[];
};

layout(std430, binding = 3) writeonly buffer culledCommandsSSBO {
    GLIndirectCommand culledCommands[];
};

// Two batches to an element: the material's counter, and its first command in units of MAX_COMMAND_COUNTERS.
layout(std140, binding = 0) uniform ub_SurfaceBatches {
    uvec4 surfaceBatches[MAX_SURFACE_COMMAND_BATCHES];
};

layout(binding = 4) uniform atomic_uint atomicCommandCounters[MAX_COMMAND_COUNTERS * MAX_VIEWFRAMES];

uniform uint u_Frame;
uniform uint u_ViewID;
uniform uint u_SurfaceCommandsOffset;

#if defined(HAVE_KHR_shader_subgroup_basic) && defined(HAVE_KHR_shader_subgroup_arithmetic) && \
    defined(HAVE_KHR_shader_subgroup_ballot) && defined(HAVE_ARB_shader_atomic_counter_ops)
#define SUBGROUP_COUNTING
#endif

void main() {
    uint id = GLOBAL_INVOCATION_ID;
    uvec2 batch = UVEC2_FROM_UVEC4_ARRAY(surfaceBatches, GLOBAL_GROUP_ID);
    uint counter = batch.x + MAX_COMMAND_COUNTERS * (MAX_VIEWS * u_Frame + u_ViewID);
    SurfaceCommand command = surfaceCommands[id + u_SurfaceCommandsOffset];

#if defined(SUBGROUP_COUNTING)
    // Every lane of a subgroup takes part, so that one of them can advance the counter for all.
    uvec4 enabledLanes = subgroupBallot(command.enabled);
    uint first = 0u;
    if (subgroupElect())
        first = atomicCounterAdd(atomicCommandCounters[counter], subgroupBallotBitCount(enabledLanes));
    uint slot = subgroupBroadcastFirst(first) + subgroupBallotExclusiveBitCount(enabledLanes);
    if (!command.enabled)
        return;
#else
    if (!command.enabled)
        return;
    uint slot = atomicCounterIncrement(atomicCommandCounters[counter]);
#endif

    IndirectCompactCommand draw = command.drawCommand;
    culledCommands[slot + batch.y * MAX_COMMAND_COUNTERS + u_SurfaceCommandsOffset] =
        GLIndirectCommand(draw.count, 1u, draw.firstIndex, 0, draw.baseInstance);
}
