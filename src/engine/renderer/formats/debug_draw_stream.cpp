/*
 * Decodes a byte stream of drawing commands into a list of records, stopping at FINISH or at the
 * first fault. ReadDebugDrawStream reads each command byte and has Reading::ReadRecord read the
 * operands. The `open` flag, shared by ReadRecord and Stop, tracks whether a batch is under way,
 * so that END records can be added where the stream lacks them. What was read before a fault is
 * kept.
 */
#include "engine/renderer/formats/debug_draw_stream.h"

#include <utility>

namespace {

using enum debugDrawCommand_t;

// Command bytes above this are refused as unknown, which works only while FINISH has the highest
// value; the same holds for QUADS among the modes.
constexpr auto LAST_COMMAND = static_cast<uint8_t>(FINISH);
constexpr auto LAST_MODE = static_cast<uint8_t>(debugDrawMode_t::QUADS);

struct Reading {
    ByteReader reader;
    bool open = false; ///< Inside BEGIN .. END.
    DebugDrawStream result{};

    /// Closes an open batch, so that what it holds is drawn whatever follows.
    void Stop(DebugDrawEnding ending) {
        if (open)
            result.records.push_back({.command = END});
        open = false;
        result.ending = ending;
    }

    /// False, and the stream is stopped, if a record ends early or is out of its place.
    bool ReadRecord(debugDrawCommand_t command) {
        // Fields that the command does not set stay zero.
        DebugDrawRecord record{.command = command};
        bool inPlace = true;
        switch (command) {
        case BEGIN: {
            const auto mode = reader.Read<uint8_t>();
            record.mode = static_cast<debugDrawMode_t>(mode);
            record.size = reader.Read<float>();
            // `open` changes only for a complete BEGIN with a known mode. After a faulty one it
            // still tells whether the earlier batch needs an END.
            inPlace = mode <= LAST_MODE;
            // A second BEGIN ends the batch before it.
            if (reader.Ok() && inPlace && std::exchange(open, true))
                result.records.push_back({.command = END});
            break;
        }
        case END:
            // One that closes nothing is left out.
            if (!std::exchange(open, false))
                return true;
            break;
        // Only the lowest bit counts: 3 turns depth writes on, 2 turns them off.
        case DEPTHMASK: record.depthWrites = reader.Read<uint8_t>() & 1; break;
        case VERTEX:
        case VERTEX_TEXCOORD:
            record.position = reader.Read<Vec3>();
            record.color = reader.Read<std::array<uint8_t, 4>>();
            if (command == VERTEX_TEXCOORD)
                record.texCoords = reader.Read<Vec2>();
            inPlace = open;
            break;
        case FINISH: inPlace = !open; break;
        }
        // Tested before the place, since operands that were cut off say nothing about whether the
        // record is valid.
        if (!reader.Ok()) {
            Stop(DebugDrawEnding::CUT_SHORT);
            return false;
        }
        if (!inPlace) {
            Stop(DebugDrawEnding::MALFORMED);
            return false;
        }
        // FINISH leaves no record; `ending` tells of it.
        if (command != FINISH)
            result.records.push_back(record);
        return true;
    }
};

} // namespace

DebugDrawStream ReadDebugDrawStream(ByteSpan stream) {
    Reading reading{ByteReader(stream)};
    if (stream.empty())
        return {{}, DebugDrawEnding::FINISHED};

    while (true) {
        if (reading.reader.Remaining() == 0) {
            reading.Stop(DebugDrawEnding::CUT_SHORT);
            break;
        }
        const auto command = reading.reader.Read<uint8_t>();
        if (command > LAST_COMMAND) {
            reading.Stop(DebugDrawEnding::MALFORMED);
            break;
        }
        if (!reading.ReadRecord(static_cast<debugDrawCommand_t>(command)))
            break;
        if (command == LAST_COMMAND) {
            reading.result.ending = DebugDrawEnding::FINISHED;
            break;
        }
    }
    // A member is not moved implicitly on return, so without the move the records would be copied.
    return std::move(reading.result);
}
