#pragma once

#include "engine/renderer/scene/pvs_marks.h"
#include "engine/renderer/scene/view.h"

struct model_t;

/// How often a test has answered each cullResult_t.
using cullCounts_t = std::array<int, CULL_OUT + 1>;

/// What the front end did in this frame, for r_speeds.
struct frontEndCounters_t {
    int leafs;
    int planeCullIn;
    int planeCullOut;
    cullCounts_t boxCull;
    cullCounts_t mdvSphereCull;
    cullCounts_t mdvBoxCull;
    cullCounts_t md5BoxCull; ///< IQM models too.

    int dlights;
    int lightsInBox;
    int lightsClippedByBox;
    int lightsCulledByBox;
    int lightsCulledByPvs;
    int dlightInteractions;
    int dlightSurfaces;
    int dlightSurfacesCulled;
    int pyramidTests;
    cullCounts_t pyramidCull;
};

/// The front end's state, which every renderer start zeroes. It is the main thread's.
struct trGlobals_t {
    bool registered; ///< From the end of RE_BeginRegistration until RE_Shutdown.
    int smpFrame;    ///< Which frame data and command list are being filled.

    int frameCount;
    int sceneCount;
    int frameSceneNum; ///< Scenes so far in this frame.
    int viewNum;       ///< Of the view being built, within its scene.
    int viewCount;     ///< Only grows: the stamp of what is done once for each view.
    int lightCount;    ///< The same for each light.

    bool tiedRangeOpen;        ///< The light added last is tied to entities, and no light has been offered since.
    areaMask_t markedAreaMask; ///< The area mask that the leaves were last marked with.

    trRefdef_t refdef;
    viewParms_t viewParms;
    int viewCluster;
    pvsCache_t pvs;
    orientationr_t orientation; ///< Of the current entity.
    trRefLight_t* currentLight; ///< The light whose interactions are being gathered.
    trRefEntity_t* currentEntity;
    model_t* currentModel;
    trRefEntity_t worldEntity;

    std::array<visTest_t, MAX_VISTESTS> visTests;
    int numVisTests; ///< The slots that are registered.

    Vec4 clipRegion; ///< Left, top, right and bottom for RE_StretchPic; none unless it has an area.

    frontEndCounters_t pc;
    int frontEndMsec;

    /// The GPU-driven system begins a sky batch without vertices, which Tess_End draws all the same. Where render
    /// commands run; the sky's stage iterator clears it.
    bool materialSystemSky;
};

inline trGlobals_t tr;
