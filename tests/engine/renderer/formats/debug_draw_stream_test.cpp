/*
 * Feeds hand-built byte streams to ReadDebugDrawStream and checks the records and the ending it
 * returns. ByteWriter lays out each command and its operands in the order in which the reader must
 * take them, so a change to the stream layout has to be made here too. One test reads back the
 * operands of well formed commands. The other compares command order and ending for streams that
 * stop early or break the batch rules.
 */
#include <gtest/gtest.h>

#include "engine/renderer/formats/debug_draw_stream.h"

namespace {

using enum debugDrawCommand_t;

constexpr Vec3 FROM{1, 2, 3}, TO{4, 5, 6};
constexpr std::array<uint8_t, 4> GREEN{0, 255, 0, 255};

/// BEGIN lines of width 2, two vertices, END.
ByteWriter OneLine() {
    ByteWriter stream;
    // VERTEX takes a position and a colour, and VERTEX_TEXCOORD adds texture coordinates after
    // them. FINISH is left off so that each test can append its own tail.
    stream.Write(BEGIN, debugDrawMode_t::LINES, 2.0f, VERTEX, FROM, GREEN, VERTEX_TEXCOORD, TO, GREEN, Vec2(7, 8));
    stream.Write(END);
    return stream;
}

std::vector<debugDrawCommand_t> Commands(const DebugDrawStream& stream) {
    std::vector<debugDrawCommand_t> commands;
    for (const DebugDrawRecord& record : stream.records)
        commands.push_back(record.command);
    return commands;
}

TEST(DebugDrawStream, ReadsEachCommandWithItsOperands) {
    ByteWriter writer = OneLine();
    // The 3 must read as true, just as 1 would. The BEGIN after FINISH lacks its operands, so
    // reading on past FINISH would change both the ending and the records.
    writer.Write(DEPTHMASK, uint8_t{3}, FINISH, BEGIN);
    const DebugDrawStream stream = ReadDebugDrawStream(writer.View());

    EXPECT_EQ(stream.ending, DebugDrawEnding::FINISHED);
    // FINISH sets the ending and leaves no record. A mismatch must end the test here, because the
    // lines below index into the records.
    ASSERT_EQ(Commands(stream), (std::vector{BEGIN, VERTEX, VERTEX_TEXCOORD, END, DEPTHMASK}));
    EXPECT_EQ(stream.records[0].mode, debugDrawMode_t::LINES);
    EXPECT_EQ(stream.records[0].size, 2);
    EXPECT_EQ(stream.records[1].position, FROM);
    EXPECT_EQ(stream.records[1].texCoords, Vec2(0));
    EXPECT_EQ(stream.records[2].position, TO);
    EXPECT_EQ(stream.records[2].color, GREEN);
    EXPECT_EQ(stream.records[2].texCoords, Vec2(7, 8));
    EXPECT_TRUE(stream.records[4].depthWrites);
}

/// Whatever stops a stream inside a batch closes that batch, so that what it holds is still drawn.
TEST(DebugDrawStream, StopsAtTheFirstFaultWithItsBatchClosed) {
    const auto open = [] {
        ByteWriter stream;
        stream.Write(BEGIN, debugDrawMode_t::POINTS, 1.0f, VERTEX, FROM, GREEN);
        return stream;
    };
    // The tail follows an open batch of one vertex, so the last END in the expected commands is
    // often one that the reader added.
    const auto withTail = [&](auto... tail) {
        ByteWriter stream = open();
        stream.Write(tail...);
        return stream.Finish();
    };
    // Here the batch has already ended, so a stray END adds no record and a VERTEX is malformed.
    const auto closed = [&](auto... tail) {
        ByteWriter stream = OneLine();
        stream.Write(tail...);
        return stream.Finish();
    };
    // Ten bytes are fewer than a position and a colour take, so the second vertex must leave no
    // record.
    const Bytes cutVertex = [&] {
        ByteWriter stream = open();
        stream.Write(VERTEX);
        stream.Append(ByteSpan(Bytes(10)));
        return stream.Finish();
    }();

    struct Case {
        const char* what;
        Bytes stream;
        DebugDrawEnding ending;
        std::vector<debugDrawCommand_t> commands;
    };
    const Case cases[] = {
        {"empty", {}, DebugDrawEnding::FINISHED, {}},
        {"only FINISH", closed(FINISH), DebugDrawEnding::FINISHED, {BEGIN, VERTEX, VERTEX_TEXCOORD, END}},
        {"an END that closes nothing",
         closed(END, FINISH),
         DebugDrawEnding::FINISHED,
         {BEGIN, VERTEX, VERTEX_TEXCOORD, END}},
        {"a second BEGIN",
         withTail(BEGIN, debugDrawMode_t::LINES, 1.0f, END, FINISH),
         DebugDrawEnding::FINISHED,
         {BEGIN, VERTEX, END, BEGIN, END}},
        {"a vertex cut short", cutVertex, DebugDrawEnding::CUT_SHORT, {BEGIN, VERTEX, END}},
        {"no FINISH", withTail(), DebugDrawEnding::CUT_SHORT, {BEGIN, VERTEX, END}},
        {"BEGIN without its size",
         withTail(BEGIN, debugDrawMode_t::LINES),
         DebugDrawEnding::CUT_SHORT,
         {BEGIN, VERTEX, END}},
        {"an unknown command", withTail(uint8_t{6}, FINISH), DebugDrawEnding::MALFORMED, {BEGIN, VERTEX, END}},
        {"an unknown mode",
         withTail(END, BEGIN, uint8_t{4}, 1.0f, FINISH),
         DebugDrawEnding::MALFORMED,
         {BEGIN, VERTEX, END}},
        {"a vertex outside a batch",
         closed(VERTEX, FROM, GREEN, FINISH),
         DebugDrawEnding::MALFORMED,
         {BEGIN, VERTEX, VERTEX_TEXCOORD, END}},
        {"FINISH inside a batch", withTail(FINISH), DebugDrawEnding::MALFORMED, {BEGIN, VERTEX, END}},
    };
    for (const Case& c : cases) {
        const DebugDrawStream stream = ReadDebugDrawStream(c.stream);
        EXPECT_EQ(stream.ending, c.ending) << c.what;
        EXPECT_EQ(Commands(stream), c.commands) << c.what;
    }
}

} // namespace
