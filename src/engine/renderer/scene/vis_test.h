#pragma once

#include "common/math.h"

inline constexpr int MAX_VISTESTS = 256;

/// A square that faces the eye, of which cgame wants to know how much can be seen.
struct visTestSquare_t {
    bool operator==(const visTestSquare_t&) const = default;

    Vec3 position;
    float depthAdjust; ///< How far it is moved towards the eye.
    float area;        ///< Half its side.
};

/// The slot of a handle, which is its index + 1.
struct visTest_t {
    visTestSquare_t square;
    bool registered;
    float lastResult;
};

/// A test that a frame is to run.
struct visTestQueued_t {
    int handle;
    visTestSquare_t square;
    bool changed; ///< The square is not the one that was tested last.
    float result; ///< The visible fraction, which the back end writes.
};

/// The lowest free handle, from 1 up; 0 with a warning if there is none.
int RE_RegisterVisTest();

/// Has the current scene measure a square. A handle out of range is ignored.
void RE_AddVisTestToScene(int hTest, Vec3 position, float depthAdjust, float area);

/// The visible fraction, as last measured for a square that had not changed by the time its frame was drawn.
float RE_CheckVisibility(int hTest);

void RE_UnregisterVisTest(int hTest);
