#pragma once

#include "engine/renderer/scene/view.h"

struct bspNode_t;

inline constexpr int MAX_DRAWSURFS = 1 << 16;
inline constexpr int MAX_INTERACTIONS = 1 << 19;
inline constexpr int MAX_REF_ENTITIES = 1023;

/// All that the commands of one frame point to, in the hunk. The front end fills one while the render thread, if
/// there is one, draws the other.
struct backEndData_t {
    std::span<drawSurf_t> drawSurfs;
    std::span<interaction_t> interactions;
    std::span<trRefLight_t> lights;
    std::span<trRefEntity_t> entities; ///< Fill `e` with refEntity_t::Assign.
    std::span<srfPoly_t> polys;        ///< r_maxpolys of them.
    std::span<polyVert_t> polyVerts;   ///< r_maxpolyverts of them, for scenes and the screen alike.
    std::span<int> polyIndexes;        ///< As many.
    std::span<visTestQueued_t> visTests;
    int numVisTests = 0;

    /// The nodes that the last world walk entered. A map's load makes room for as many as it has; a leaf that several
    /// nodes share can be entered more than once.
    std::span<bspNode_t*> visitedNodes;
    int numVisitedNodes = 0;
};

extern std::array<backEndData_t, 2> backEndData;

/// The one being filled.
backEndData_t& R_FrameData();

// How much of it the frame has used, and where the current scene begins.
inline int r_numEntities, r_firstSceneEntity;
inline int r_numLights, r_firstSceneLight;
inline int r_numPolys, r_firstScenePoly;
inline int r_numVisTests, r_firstSceneVisTest;
inline int r_numPolyVerts, r_numPolyIndexes;
inline int r_firstSceneDrawSurf, r_firstSceneInteraction;

/// Allocates the frame data, twice if a render thread runs, and begins the first frame's.
void R_InitFrameData();

/// Begins the next frame's data, whose last frame must have been drawn, and collects its visibility results.
void R_ToggleSmpFrame();
