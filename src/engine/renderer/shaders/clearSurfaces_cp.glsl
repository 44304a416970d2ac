// Zeroes the draw counters of every view of one frame.

#insert common_cp

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 4) writeonly buffer atomicCommandCountersBuffer {
    uint atomicCommandCounters[MAX_COMMAND_COUNTERS * MAX_VIEWFRAMES];
};

uniform uint u_Frame;

void main() {
    uint id = GLOBAL_INVOCATION_ID;
    if (id >= MAX_COMMAND_COUNTERS * MAX_VIEWS)
        return;
    atomicCommandCounters[id + MAX_COMMAND_COUNTERS * MAX_VIEWS * u_Frame] = 0u;
}
