/*
 * Keeps one recorded drawing as bytes and replays it through the debug drawing calls. Replaying
 * does not use the bytes up, so the same drawing appears at each call until a new one replaces it.
 */
#include "engine/renderer/backend/bot_debug_draw.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_draw.h"
#include "engine/renderer/formats/debug_draw_stream.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/material/material.h"

namespace {

/// Lives as long as the program, across renderer starts.
Bytes& BotDebugDrawCommands() {
    static Bytes commands;
    return commands;
}

/// Outside GL_State, which must see the change in the bits it compares.
void SetDepthWrites(bool enabled) {
    // Both the flag and the state bits are updated along with GL, so that a later GL_State
    // compares with what is really set.
    if (glState.depthMask == enabled)
        return;
    glDepthMask(enabled);
    glState.depthMask = enabled;
    glState.stateBits = enabled ? glState.stateBits | STATE_DEPTHMASK_TRUE : glState.stateBits & ~STATE_DEPTHMASK_TRUE;
}

void Replay(const DebugDrawRecord& record) {
    switch (record.command) {
    case debugDrawCommand_t::BEGIN: return DebugDrawBegin(record.mode, record.size);
    case debugDrawCommand_t::END: return DebugDrawEnd();
    case debugDrawCommand_t::DEPTHMASK: return SetDepthWrites(record.depthWrites);
    // Both kinds of vertex take one path, which passes the record's texture coordinates on in
    // either case.
    case debugDrawCommand_t::VERTEX:
    case debugDrawCommand_t::VERTEX_TEXCOORD: return DebugDrawVertex(record.position, record.color, record.texCoords);
    case debugDrawCommand_t::FINISH: return;
    }
}

} // namespace

void RE_SendBotDebugDrawCommands(Bytes commands) {
    BotDebugDrawCommands() = std::move(commands);
}

void R_DrawBotDebug() {
    // Has to come first, since the GL calls below need the context on this thread.
    GLimp_AwaitRenderThread();
    GL_BindNullProgram();
    GL_Bind(trImages.whiteImage);
    GL_Cull(cullType_t::FRONT_SIDED);
    // Leaves out STATE_DEPTHMASK_TRUE, so the drawing starts without depth writes until a
    // DEPTHMASK record asks for them.
    GL_State(STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);

    const DebugDrawStream stream = ReadDebugDrawStream(BotDebugDrawCommands());
    for (const DebugDrawRecord& record : stream.records)
        Replay(record);

    // Judged after the loop, so the records that could be read are drawn whichever way the stream
    // ended.
    if (stream.ending == DebugDrawEnding::MALFORMED)
        Log::Warn("malformed bot debug draw commands");
    else if (stream.ending == DebugDrawEnding::CUT_SHORT)
        Sys::Drop("IPC: Unexpected end of message");
}
