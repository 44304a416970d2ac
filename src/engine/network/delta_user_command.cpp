/*
 * Codes a user command against an earlier one. The server time goes first, as a short step or in
 * full; then one bit tells whether anything else changed, and only if so do the fields follow,
 * each with its own flag. FieldsOf and CommandOf convert between the command and a flat array, and
 * their order must match that of FIELD_BITS.
 */
#include "engine/network/delta.h"

namespace {

/// A command's fields after its time, in the order of the wire, and their widths.
using Fields = std::array<int32_t, 11>;
constexpr Fields FIELD_BITS = {16, 16, 16, 8, 8, 8, 8, 8, 8, 8, 3};

// The buttons are split so that a change in one half sends just that half: 0x0103 becomes 3 and 1.
Fields FieldsOf(const usercmd_t& cmd) {
    return {cmd.angles[PITCH],
            cmd.angles[YAW],
            cmd.angles[ROLL],
            cmd.forwardmove,
            cmd.rightmove,
            cmd.upmove,
            cmd.buttons & 0xFF,
            cmd.buttons >> 8,
            cmd.weapon,
            cmd.flags,
            static_cast<int32_t>(cmd.doubleTap)};
}

// The casts restore the signs, which 8 unsigned bits lose: a forwardmove of -127 is read as 129
// and becomes -127 again.
usercmd_t CommandOf(int32_t serverTime, const Fields& fields) {
    auto [pitch, yaw, roll, forward, right, up, lowButtons, highButtons, weapon, flags, doubleTap] = fields;
    return {
        .serverTime = serverTime,
        .angles = {pitch, yaw, roll},
        .forwardmove = static_cast<int8_t>(forward),
        .rightmove = static_cast<int8_t>(right),
        .upmove = static_cast<int8_t>(up),
        .doubleTap = static_cast<DoubleTap>(doubleTap),
        .weapon = static_cast<uint8_t>(weapon),
        .flags = static_cast<uint8_t>(flags),
        .buttons = static_cast<uint16_t>(lowButtons | highButtons << 8),
    };
}

} // namespace

void MSG_WriteDeltaUsercmd(msg_t& msg, const usercmd_t& from, const usercmd_t& to) {
    // In 64 bits, so that no pair of times overflows. A step from 1000 to 1050 is sent as 50 in 8
    // bits; a step to 1300, or one backwards, sends all 32 bits of the new time.
    int64_t elapsed = int64_t{to.serverTime} - from.serverTime;
    bool soon = elapsed >= 0 && elapsed <= UINT8_MAX;
    MSG_WriteBits(msg, soon, 1);
    if (soon)
        MSG_WriteByte(msg, static_cast<int32_t>(elapsed));
    else
        MSG_WriteLong(msg, to.serverTime);

    Fields before = FieldsOf(from), after = FieldsOf(to);
    MSG_WriteBits(msg, before != after, 1);
    if (before == after)
        return;
    for (size_t i = 0; i < after.size(); i++) {
        MSG_WriteBits(msg, before[i] != after[i], 1);
        if (before[i] != after[i])
            MSG_WriteBits(msg, after[i], FIELD_BITS[i]);
    }
}

usercmd_t MSG_ReadDeltaUsercmd(msg_t& msg, const usercmd_t& from) {
    bool soon = MSG_ReadBits(msg, 1);
    int64_t serverTime = soon ? int64_t{from.serverTime} + MSG_ReadBits(msg, 8) : MSG_ReadBits(msg, 32);

    // Fields without a set flag keep the values of `from`.
    Fields fields = FieldsOf(from);
    if (MSG_ReadBits(msg, 1)) {
        for (size_t i = 0; i < fields.size(); i++) {
            if (MSG_ReadBits(msg, 1))
                fields[i] = MSG_ReadBits(msg, FIELD_BITS[i]);
        }
    }
    return CommandOf(static_cast<int32_t>(serverTime), fields);
}
