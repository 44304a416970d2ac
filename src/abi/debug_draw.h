#pragma once

#include <cstdint>

/// What sgame's bot debug drawing is made of: each command is followed by its operands, unaligned.
enum class debugDrawCommand_t : uint8_t {
    /// debugDrawMode_t, float size of points and lines
    BEGIN,
    END,
    /// uint8_t whose lowest bit turns depth writes on
    DEPTHMASK,
    /// Vec3 position, four colour bytes
    VERTEX,
    /// The same, then Vec2 texture coordinates
    VERTEX_TEXCOORD,
    /// Ends the stream.
    FINISH,
};

enum class debugDrawMode_t : uint8_t { POINTS, LINES, TRIANGLES, QUADS };
