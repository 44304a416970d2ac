// cgame's command buffer: a hostile region, each record decoded as the client does, with a renderer that checks
// that it is asked to read only within the lists that it is given.

#include "abi/cgame_syscalls.h"
#include "abi/ipc/command_buffer.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"
#include "fuzz/harness/fuzz.h"
#include "support/drop.h"

namespace {

constexpr size_t HEADER = IPC::CommandRing::HEADER_SIZE;

// Left undefined, so that only pointers to functions that return void match the specialisation
// below; a function with a result would not compile in Ignore.
template <typename Function>
struct NoOp;
template <typename... Args>
struct NoOp<void (*)(Args...)> {
    static void Call(Args...) {}
};

// The fold sets each listed entry to a stub with that entry's own parameters. The expression names
// an lvalue, so decltype gives a reference, which must come off before NoOp can match.
template <auto... Members>
void Ignore(refexport_t& table) {
    ((table.*Members = &NoOp<std::remove_reference_t<decltype(table.*Members)>>::Call), ...);
}

refexport_t CheckingRenderer() {
    refexport_t table{};
    using T = refexport_t;
    Ignore<&T::SetColor, &T::SetColorGrading, &T::SetClipRegion, &T::StretchPic, &T::RotatedPic, &T::ScissorEnable,
           &T::ScissorSet, &T::SetMatrixTransform, &T::ResetMatrixTransform, &T::ClearScene, &T::AddRefEntityToScene,
           &T::AddPolyToSceneVX, &T::AddDynamicLightToSceneVX, &T::AddDynamicLightToSceneG3A, &T::RenderScene,
           &T::AddVisTestToScene, &T::UnregisterVisTest>(table);
    // The signs are checked first, because two negative counts have a positive product. The
    // product is taken in 64 bits, as 65536 times 65536 would overflow an int.
    table.AddPolysToScene = [](int, int perPolygon, std::span<const polyVert_t> verts, int polygons) {
        Fuzz::Check(perPolygon >= 0 && polygons >= 0 && int64_t{perPolygon} * polygons <= std::ssize(verts));
    };
    // An index must be below the number of vertices: with four of them, 3 is the last that passes.
    table.Polyies2DIndexed = [](std::span<const polyVert_t> verts, std::span<const int> indexes, int, int, int) {
        for (const int index : indexes)
            Fuzz::Check(index >= 0 && index < std::ssize(verts));
    };
    return table;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    re = CheckingRenderer();
    // The input is read-only, so the ring works on a copy that it may write to.
    Bytes region = ToBytes(input);
    Testing::DropMessage([&] {
        IPC::CommandBuffer ring(region);
        Util::Reader record;
        // The offsets in the region come from the input and might yield records without end, so
        // the count bounds the run.
        for (int i = 0; i < 1000 && ring.Take(record, "client"); ++i) {
            const auto id = record.Read<uint32_t>();
            // Each record has its own DropMessage inside the outer one, so that a drop in one call
            // does not keep the records after it from being tried.
            Testing::DropMessage([&] { CGameCall::RunQueued(id, record); });
        }
    });
}

std::vector<Bytes> Fuzz::Seeds() {
    using namespace CGameCall;
    Bytes region(HEADER + 4096);
    IPC::CommandBufferWriter writer(region);
    // The result of TryWrite is not looked at: a call that does not fit in the 4096 bytes would
    // just be absent from the seed.
    const auto queue = [&](const Util::Writer& call) { writer.TryWrite(call.Data()); };
    const std::vector<polyVert_t> four(4);
    // Two polygons of two vertices use exactly the four that are passed, the most that the check
    // in AddPolysToScene allows.
    queue(IPC::Encode<CG_R_ADD_POLYS_TO_SCENE>(1, four, 2, 2));
    queue(IPC::Encode<CG_R_DRAW_2D_POLYS_INDEXED>(four, 4, std::vector<int>{0, 1, 3}, 3, 0, 0, 1));
    queue(IPC::Encode<CG_R_ADD_REF_ENTITY_TO_SCENE>(refEntity_t{}));
    queue(IPC::Encode<CG_R_DRAW_STRETCH_PIC>(0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 7));
    queue(IPC::Encode<CG_S_START_SOUND>(true, Vec3(1), 3, 4));
    queue(IPC::Encode<CG_S_SET_REVERB>(1, "room", 0.5f));
    // The region goes out with its header as the writer left it, so Run finds these records
    // waiting to be read.
    return {region};
}
