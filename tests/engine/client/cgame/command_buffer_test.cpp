/*
 * Writes encoded drawing calls into a shared-memory ring and has the cgame host run them, checking
 * which ones reach the renderer and which drop the rest cause. The fixture swaps renderer
 * functions for ones that add a line to drawn, hands the region to the host, and keeps a writer on
 * the same memory. Queue only fills the ring; nothing runs until Consume, which returns an empty
 * string when there was no drop.
 */
#include "abi/ipc/command_buffer.h"
#include "abi/cgame_syscalls.h"
#include "abi/common_messages.h"
#include "abi/ipc/shared_memory.h"
#include "engine/client/cgame/module_end.h"
#include "engine/client/re.h"

using namespace CGameCall;

namespace {

/// What reached the renderer, one line a call.
std::vector<std::string> drawn;

struct CGameCommandBuffer : ModuleEnd {
    CGameCommandBuffer() {
        // The list is global and outlives each fixture, so the lines of an earlier test have to go
        // first.
        drawn.clear();
        re = {};
        re.AddPolysToScene = [](int shader, int perPolygon, std::span<const polyVert_t> verts, int polygons) {
            drawn.push_back(Str::Format("polys %d %d %d %d", shader, perPolygon, verts.size(), polygons));
        };
        re.Polyies2DIndexed = [](std::span<const polyVert_t> verts, std::span<const int> indexes, int, int, int) {
            drawn.push_back(Str::Format("2d %d %d", verts.size(), indexes.size()));
        };
        re.StretchPic = [](float, float, float, float, float, float, float, float, int shader) {
            drawn.push_back(Str::Format("pic %d", shader));
        };
        Call<VM::CG_CMD_BUFFER_SET_MEMORY>(memory);
    }
    ~CGameCommandBuffer() override { re = {}; }

    template <typename Msg, typename... Values>
    void Queue(const Values&... values) {
        ASSERT_TRUE(writer.TryWrite(IPC::Encode<Msg>(values...).Data()));
    }

    /// Runs what was queued, and returns the drop, if any.
    std::string Consume() {
        return DropMessage([&] { Call<VM::CG_CMD_BUFFER_CONSUME>(); });
    }

    // Must stay declared before the writer, which is initialised from its data.
    IPC::SharedMemory memory = IPC::SharedMemory::Create(IPC::SharedMemory::GRANULE);
    IPC::CommandBufferWriter writer{memory.Data()};
};

} // namespace

TEST_F(CGameCommandBuffer, PassesOnlyPolygonsThatTheirListsHold) {
    const std::vector<polyVert_t> four(4);
    Queue<CG_R_ADD_POLYS_TO_SCENE>(1, four, 2, 2);
    // The list holds four vertices, which 2 x 2 uses up. Of these, 2 x 3 asks for six, -1 x -4
    // gives a plausible 4 from negative counts, and the last product overflows an int. They are
    // skipped without a drop, so the records behind them still run.
    for (const auto& [perPolygon, polygons] : {std::pair{2, 3}, {-1, -4}, {-2, 0}, {INT_MAX, INT_MAX}})
        Queue<CG_R_ADD_POLYS_TO_SCENE>(2, four, perPolygon, polygons);

    const std::vector<int> indexes{0, 1, 3};
    Queue<CG_R_DRAW_2D_POLYS_INDEXED>(four, 4, indexes, 3, 0, 0, 1);
    // The bad calls claim more vertices or indexes than were sent, give a negative count, or hold
    // an index outside the vertices: 3 is the last valid index for four vertices but not for
    // three.
    const struct {
        int vertices;
        std::vector<int> indexes;
        int numIndexes;
    } bad[] = {{5, indexes, 3}, {-1, indexes, 3}, {4, indexes, 4}, {4, indexes, -1}, {3, indexes, 3}, {4, {0, -1}, 2}};
    for (const auto& [vertices, list, numIndexes] : bad)
        Queue<CG_R_DRAW_2D_POLYS_INDEXED>(four, vertices, list, numIndexes, 0, 0, 1);

    EXPECT_EQ(Consume(), "");
    EXPECT_THAT(drawn, testing::ElementsAre("polys 1 2 4 2", "2d 4 3"));
}

TEST_F(CGameCommandBuffer, RunsRecordsInOrderUntilOneIsRefused) {
    Util::Writer padded = IPC::Encode<CG_R_DRAW_STRETCH_PIC>(0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 7);
    // Bytes after a record's last argument are tolerated in the ring, so the picture is still
    // drawn.
    padded.Write<uint32_t>(0xDEADBEEF);
    ASSERT_TRUE(writer.TryWrite(padded.Data()));
    // Synchronous and unassigned numbers, and other groups, are not for the ring.
    for (const uint32_t id : {IPC::MakeId(0, 21), IPC::MakeId(0, 38), IPC::MakeId(0, 70), IPC::MakeId(1, 14)})
        ASSERT_TRUE(writer.TryWrite(BytesOf(id)));
    const std::string refusals[] = {
        "Bad minor CGame GVM Command Buffer number: 21",
        "Bad minor CGame GVM Command Buffer number: 38",
        "Bad minor CGame GVM Command Buffer number: 70",
        "Bad major CGame Command Buffer number: 1",
    };
    // A refused record ends its Consume but counts as read, so the next call goes on with the one
    // behind it. The first call draws the picture before it meets number 21.
    for (const std::string& expected : refusals)
        EXPECT_EQ(Consume(), expected);
    EXPECT_THAT(drawn, testing::ElementsAre("pic 7"));

    Util::Writer truncated;
    truncated.Write<uint32_t>(CG_R_DRAW_STRETCH_PIC::ID);
    // Eight floats without the shader that follows them, so decoding runs out before anything is
    // drawn.
    for (int i = 0; i < 8; ++i)
        truncated.Write<float>(1);
    ASSERT_TRUE(writer.TryWrite(truncated.Data()));
    EXPECT_EQ(Consume(), "IPC: Unexpected end of message");
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(CGameCommandBuffer, ForgetsTheRingWithARegionThatIsRefused) {
    Queue<CG_R_DRAW_STRETCH_PIC>(0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 7);
    IPC::FileDesc tooSmall = memory.Desc();
    // One byte short of the ring's header, which is 128 bytes as the message below shows.
    tooSmall.detail = IPC::CommandRing::HEADER_SIZE - 1;
    Util::Writer setMemory;
    setMemory.Write<uint32_t>(VM::CG_CMD_BUFFER_SET_MEMORY::ID);
    setMemory.AppendHandle(tooSmall);
    EXPECT_EQ(DropMessage([&] { Serve(setMemory); }), "Buffer is too small, size is 127");

    // The old region is gone from the view too, though its records are still there.
    EXPECT_EQ(Consume(), "Invalid writerOffset 0 for size 0");
    EXPECT_THAT(drawn, testing::IsEmpty());
}
