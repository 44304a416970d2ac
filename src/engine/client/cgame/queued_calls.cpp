/*
 * Runs the drawing and sound calls that cgame has queued, one for each call of RunQueued. An
 * entity is read directly; any other id is offered in turn to the 2D, scene and sound groups
 * through one dispatcher, which then tells whether a group served it.
 */
#include <algorithm>

#include "abi/cgame_syscalls.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"

namespace CGameCall {
namespace {

// The counts come apart from the lists, so both are checked against them. A bad count or index
// skips the whole drawing without an error: with 4 vertices, the indexes 0, 1, 4 draw nothing.
void Draw2DPolys(std::span<const polyVert_t> verts, int numVerts, std::span<const int> indexes, int numIndexes, int x,
                 int y, int shader) {
    if (numVerts < 0 || numVerts > std::ssize(verts) || numIndexes < 0 || numIndexes > std::ssize(indexes))
        return;
    // Entries past the count are cut off first, so that they cannot spoil the check below.
    indexes = indexes.first(numIndexes);
    if (std::all_of(indexes.begin(), indexes.end(), [&](int index) { return index >= 0 && index < numVerts; }))
        re.Polyies2DIndexed(verts.first(numVerts), indexes, x, y, shader);
}

void Serve2D(IPC::Dispatcher& call) {
    call.On<CG_R_SET_COLOR>(re.SetColor);
    call.On<CG_R_DRAW_STRETCH_PIC>(re.StretchPic);
    call.On<CG_R_DRAW_ROTATED_PIC>(re.RotatedPic);
    call.On<CG_R_DRAW_2D_POLYS_INDEXED>(Draw2DPolys);
    call.On<CG_R_SET_CLIP_REGION>(re.SetClipRegion);
    call.On<CG_R_RESET_CLIP_REGION>([] { re.SetClipRegion(std::nullopt); });
    call.On<CG_R_SCISSOR_ENABLE>(re.ScissorEnable);
    call.On<CG_R_SCISSOR_SET>(re.ScissorSet);
    call.On<CG_R_SET_MATRIX_TRANSFORM>(re.SetMatrixTransform);
    call.On<CG_R_RESET_MATRIX_TRANSFORM>(re.ResetMatrixTransform);
}

/// Not through the dispatcher, which would make a whole skeleton for every entity, with bones or without.
void AddEntity(Util::Reader& reader) {
    // One object is filled anew by each call, which spares building a skeleton every time. The
    // function must therefore not run on two threads at once.
    static refEntity_t entity;
    Util::SerializeTraits<refEntity_t>::ReadInto(reader, entity);
    re.AddRefEntityToScene(entity);
}

} // namespace

bool RunQueued(uint32_t id, Util::Reader& reader) {
    if (id == CG_R_ADD_REF_ENTITY_TO_SCENE::ID) {
        AddEntity(reader);
        return true;
    }
    IPC::Dispatcher call(id, reader);
    Serve2D(call);
    ServeScene(call);
    ServeQueuedSound(call);
    // False if the id belongs to none of the groups.
    return call.Served();
}

} // namespace CGameCall
