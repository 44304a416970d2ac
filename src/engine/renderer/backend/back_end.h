#pragma once

#include "common/color.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/view.h"

struct FBO_t;
struct ViewCommand;
enum class cullType_t;

/// What the back end did in one frame, for r_speeds.
struct backEndCounters_t {
    int views;
    int portals;
    int batches;
    int surfaces;
    int vertexes;
    int indexes;
    int drawElements;
    int vboVertexes;
    int vboIndexes;
    int multiDrawElements;
    int multiDrawPrimitives;
    int multiVboIndexes;
    int fogSurfaces;
    int fogBatches;
    int flareAdds;
    int flareTests;
    int flareRenders;
    int forwardAmbientTime; ///< Milliseconds, as are the next two.
    int forwardLightingTime;
    int msec;
    float overDraw;
};

/// The state of the list being executed, which every renderer start zeroes. It belongs to the thread that runs it.
struct backEndState_t {
    trRefdef_t refdef;
    viewParms_t viewParms;
    orientationr_t orientation; ///< Of the current entity.
    const trRefEntity_t* currentEntity;
    trRefLight_t* currentLight;
    int numTiledLights; ///< The records in trBuffers.dlightUBO.

    int currentMainFBO; ///< Which of trTargets.mainFBO holds the picture.
    bool finishCalled;  ///< r_finish has been obeyed in this frame.
    bool isHyperspace;
    bool skyRenderedThisView;
    bool postDepthLightTileDone;
    std::array<const image_t*, COLOR_GRADE_TABLES> colorGradeSlots; ///< What each table was last copied from.

    bool projection2D; ///< RB_SetGL2D is in force.
    bool pushed;       ///< A 2D transform has pushed the matrix stack.
    Color::Color32Bit color2D{0, 0, 0, 0};
    trRefEntity_t entity2D; ///< All zero.

    backEndCounters_t pc;
};

extern backEndState_t backEnd;

/// Draws the open batch, and makes a command's scene and view the current ones.
void RB_BeginViewCommand(const ViewCommand& command);

/// Where the current scene is drawn: a main framebuffer, or the window itself for a scene without the world, which
/// has no camera pass to copy it there.
FBO_t* RB_SceneFramebuffer();

/// Sets the culled side, with the winding of the current view.
void GL_Cull(cullType_t cullType);

/// Draws into the window from here on, in pixels from its top left, at the engine's own time.
void RB_SetGL2D();

/// Sets the projection, viewport and scissor of the current view. A portal view's near plane is its portal.
void SetViewportAndScissor();

/// The projection of a pass over the current view's viewport (before any view, the window), in window pixels from the
/// bottom left.
Mat4 RB_ViewportProjection();
