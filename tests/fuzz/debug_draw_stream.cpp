/*
 * Feeds the input to the debug draw stream reader and follows the records that come back with a
 * single flag, which BEGIN sets and END clears. Vertices may come only while it is set, and it
 * must be clear at the end. The seed is one stream with a batch for every draw mode.
 */
#include "engine/renderer/formats/debug_draw_stream.h"

#include "fuzz/harness/fuzz.h"

void Fuzz::Run(ByteSpan input) {
    const DebugDrawStream stream = ReadDebugDrawStream(input);
    // Vertices only inside a batch, and every batch closed.
    bool open = false;
    for (const DebugDrawRecord& record : stream.records) {
        switch (record.command) {
        case debugDrawCommand_t::BEGIN:
            Check(!open && record.mode <= debugDrawMode_t::QUADS);
            open = true;
            break;
        case debugDrawCommand_t::END:
            Check(open);
            open = false;
            break;
        case debugDrawCommand_t::VERTEX:
        case debugDrawCommand_t::VERTEX_TEXCOORD: Check(open); break;
        case debugDrawCommand_t::DEPTHMASK: break;
        // FINISH ends the stream in the bytes, and must not come out as a record.
        case debugDrawCommand_t::FINISH: Check(false); break;
        }
    }
    Check(!open);
}

std::vector<Bytes> Fuzz::Seeds() {
    using enum debugDrawCommand_t;
    constexpr std::array<uint8_t, 4> YELLOW{255, 255, 0, 255};
    ByteWriter stream;
    stream.Write(DEPTHMASK, uint8_t{1});
    for (uint8_t mode = 0; mode <= static_cast<uint8_t>(debugDrawMode_t::QUADS); mode++) {
        stream.Write(BEGIN, mode, 2.0f);
        // Each turn writes a plain and a textured vertex, so a batch has eight, which makes whole
        // lines and whole quads.
        for (int i = 0; i < 4; i++)
            stream.Write(VERTEX, Vec3(i, 0, 0), YELLOW, VERTEX_TEXCOORD, Vec3(0, i, 0), YELLOW, Vec2(i, 1));
        stream.Write(END);
    }
    stream.Write(FINISH);
    return {stream.Finish()};
}
