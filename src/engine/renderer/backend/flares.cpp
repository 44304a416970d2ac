/*
 * Turns flare surfaces into records of screen position, eye depth and faded colour, held in a
 * fixed pool of linked records. A flare must face the eye and fall inside the clip volume and the
 * viewport before a record is looked up or taken, so that rejected flares use up none.
 * R_ClearFlares has to link the pool first: until then the free list is empty and no flare is
 * recorded.
 */
#include "engine/renderer/backend/flares.h"

#include <array>
#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/world/surfaces.h"

namespace {

std::array<trackedFlare_t, MAX_FLARES> r_flareStructs;
trackedFlare_t* r_activeFlares = nullptr;
trackedFlare_t* r_inactiveFlares = nullptr;

/// Flares are kept in the batch's own buffers, whatever was bound for the surfaces before them.
void UseOwnBuffers() {
    if (glState.currentVBO == tess.vbo && glState.currentIBO == tess.ibo &&
        tess.multiDrawPrimitives < MAX_MULTIDRAW_PRIMITIVES)
        return;
    Tess_Restart();
    R_BindVBO(tess.vbo);
    R_BindIBO(tess.ibo);
}

// A record belongs to one surface in one scene at one portal level, so a flare also seen through a
// portal gets a second one. Null once the free list is empty.
trackedFlare_t* FindOrTake(const srfFlare_t& surface) {
    const viewParms_t& view = backEnd.viewParms;
    for (trackedFlare_t* flare = r_activeFlares; flare; flare = flare->next) {
        if (flare->surface == &surface && flare->sceneNum == view.frameSceneNum &&
            flare->portalLevel == view.portalLevel)
            return flare;
    }
    trackedFlare_t* flare = r_inactiveFlares;
    if (!flare)
        return nullptr;
    r_inactiveFlares = flare->next;
    flare->next = r_activeFlares;
    r_activeFlares = flare;
    flare->surface = &surface;
    flare->sceneNum = view.frameSceneNum;
    flare->portalLevel = view.portalLevel;
    flare->frameAdded = -1;
    return flare;
}

/// Half for the distance, which fades from 512 to 1024 units away, and half for how squarely it faces the eye.
float Intensity(const srfFlare_t& surface, Vec3 point, float depth) {
    // At depth -768 this gives 0.5 * (1 - 256 / 512) = 0.25.
    const float distance = depth >= -512 ? 0.5f : depth < -1024 ? 0.0f : 0.5f * (1 + (depth + 512) / 512);
    Vec3 toEye = backEnd.viewParms.orientation.origin - point;
    if (const float length = glm::length(toEye); length > 0)
        toEye /= length;
    return distance + 0.5f * glm::dot(surface.normal, toEye);
}

} // namespace

void R_ClearFlares() {
    r_flareStructs = {};
    // Record 127 links to 126 and so on down to 0, whose null link ends the list; the head is
    // therefore the last element.
    for (size_t i = 1; i < r_flareStructs.size(); i++)
        r_flareStructs[i].next = &r_flareStructs[i - 1];
    r_inactiveFlares = &r_flareStructs.back();
    r_activeFlares = nullptr;
}

const trackedFlare_t* R_ActiveFlares() {
    return r_activeFlares;
}

void Tess_SurfaceFlare(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfaceFlare ---\n");
    const auto& flare = static_cast<const srfFlare_t&>(surface);
    const viewParms_t& view = backEnd.viewParms;
    UseOwnBuffers();

    const Vec3 lifted = flare.origin + 2.0f * flare.normal;
    Vec3 direction = lifted - view.orientation.origin;
    if (const float length = glm::length(direction); length > 0)
        direction /= length;
    if (glm::dot(flare.normal, direction) > 0)
        return;
    const Vec3 point = lifted + direction * r_ignore.Get();
    backEnd.pc.flareAdds++;

    const Vec4 eye = backEnd.orientation.modelViewMatrix * Vec4(point, 1);
    const Vec4 clip = view.projectionMatrix * eye;
    for (int axis = 0; axis < 3; axis++) {
        // Both strict comparisons can hold only for a positive w, so the divisions below never
        // meet zero.
        if (!(-clip.w < clip[axis] && clip[axis] < clip.w))
            return;
    }
    const int x = static_cast<int>(0.5f * view.viewportWidth * (clip.x / clip.w + 1) + 0.5f);
    const int y = static_cast<int>(0.5f * view.viewportHeight * (clip.y / clip.w + 1) + 0.5f);
    // Rounding can reach the width itself: at 640 pixels, 0.9999 across gives 640.468, hence 640,
    // which is outside.
    if (x < 0 || x >= view.viewportWidth || y < 0 || y >= view.viewportHeight)
        return;

    trackedFlare_t* tracked = FindOrTake(flare);
    if (!tracked)
        return;
    // A flare not recorded in the frame before starts again as unseen, with its fade dated two
    // seconds back; otherwise both values carry over.
    if (tracked->frameAdded != view.frameCount - 1) {
        tracked->visible = false;
        tracked->fadeStart = backEnd.refdef.time - 2000;
    }
    tracked->frameAdded = view.frameCount;
    tracked->fogNum = tess.fogNum;
    tracked->screenX = x;
    tracked->screenY = y;
    tracked->viewDepth = eye.z;
    tracked->color = flare.color * Intensity(flare, point, eye.z);
}
