#pragma once

#include <array>
#include <vector>

#include "abi/debug_draw.h"
#include "common/bytes.h"
#include "common/math.h"

/// One command of a debug drawing, with its operands.
struct DebugDrawRecord {
    debugDrawCommand_t command;
    debugDrawMode_t mode; ///< BEGIN only, as is `size`.
    float size;           ///< Of points and lines, in pixels.
    bool depthWrites;     ///< DEPTHMASK only.
    Vec3 position;        ///< VERTEX and VERTEX_TEXCOORD.
    std::array<uint8_t, 4> color;
    Vec2 texCoords; ///< Zero for VERTEX.
};

enum class DebugDrawEnding {
    FINISHED,  ///< At FINISH, or at once for an empty stream.
    MALFORMED, ///< An unknown command or mode, or a command out of its place.
    CUT_SHORT, ///< Without FINISH, or in the middle of a record.
};

/// The records up to the end of the stream or to its first fault. Every VERTEX lies between a BEGIN and an END, and
/// every BEGIN has its END, which is added where the stream stops inside a batch.
struct DebugDrawStream {
    std::vector<DebugDrawRecord> records;
    DebugDrawEnding ending;
};

/// Reads the drawing that the game sends: a command byte, then its operands, little-endian and unaligned.
DebugDrawStream ReadDebugDrawStream(ByteSpan stream);
