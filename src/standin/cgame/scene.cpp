/*
 * Builds the records that the renderer takes: entities, lights and the view itself. The functions
 * that return an entity only fill it in, and the caller queues it; AddLight, RenderScene and
 * ListenFrom queue their calls themselves. A scene is gathered first and drawn by RenderScene, so
 * everything in it has to be queued before that.
 */
#include "standin/cgame/scene.h"

#include "standin/cgame/canvas.h"
#include "standin/cgame/engine.h"

namespace CGame {
namespace {

refEntity_t EntityAt(refEntityType_t type, Vec3 origin, Vec3 angles = Vec3(0)) {
    // All fields start at zero, so those for which zero would hide or shrink the entity are set
    // below: the axis, the colour and the scale.
    refEntity_t entity{};
    entity.reType = type;
    // With both origins alike there is no movement to interpolate.
    entity.origin = entity.oldorigin = origin;
    entity.axis = AnglesToAxis(angles);
    entity.shaderRGBA = {255, 255, 255, 255};
    entity.skeleton.scale = 1;
    return entity;
}

} // namespace

refEntity_t ModelAt(int model, Vec3 origin, Vec3 angles) {
    refEntity_t entity = EntityAt(RT_MODEL, origin, angles);
    entity.hModel = model;
    return entity;
}

namespace {

/// Each bone from its parent's space into the model's. Parents come before their children.
void MakeAbsolute(refSkeleton_t& skeleton) {
    // Working upwards in place is enough, because a parent is already in the model's space when
    // its child is reached.
    for (int i = 0; i < skeleton.numBones; i++) {
        transform_t& bone = skeleton.bones[i].t;
        const int parent = skeleton.bones[i].parentIndex;
        // A root keeps its transform, and so does a bone whose parent does not come before it.
        if (parent < 0 || parent >= i)
            continue;
        const transform_t& p = skeleton.bones[parent].t;
        // With a parent at (0, 0, 10), scaled by 2 and not turned, a child at (1, 0, 0) lands at
        // (2, 0, 10). The braces are evaluated before the assignment, so the old values of the
        // bone are used throughout.
        bone = {p.rot * bone.rot, p.trans + p.scale * (p.rot * bone.trans), p.scale * bone.scale};
    }
    skeleton.type = SK_ABSOLUTE;
}

} // namespace

// Holds one still frame: both frames are the same and nothing is blended. Without an animation, or
// when the skeleton cannot be built, the model is posed by its frame number alone.
refEntity_t PosedModelAt(int model, Vec3 origin, Vec3 angles, int animation, int frame) {
    refEntity_t entity = ModelAt(model, origin, angles);
    entity.frame = entity.oldframe = frame;
    if (animation) {
        auto [skeleton, built] = Call<CG_R_BUILD_SKELETON>(animation, frame, frame, 0.0f, false);
        if (built) {
            entity.skeleton = skeleton;
            MakeAbsolute(entity.skeleton);
        }
    }
    // Set again because the built skeleton has replaced the one from EntityAt.
    entity.skeleton.scale = 1;
    return entity;
}

refEntity_t SpriteAt(int material, Vec3 origin, float radius, Vec3 color) {
    const Color::Color32Bit tint = Color::ToBytes({color.r, color.g, color.b});
    refEntity_t entity = EntityAt(RT_SPRITE, origin);
    entity.customShader = material;
    entity.radius = radius;
    entity.shaderRGBA = {tint.red, tint.green, tint.blue, tint.alpha};
    return entity;
}

refEntity_t PortalMarkerAt(Vec3 origin, Vec3 camera, Vec3 angles) {
    refEntity_t entity = EntityAt(RT_PORTALSURFACE, origin, angles);
    // For a portal this field carries the place that it looks from, in place of the copy of the
    // origin.
    entity.oldorigin = camera;
    return entity;
}

void AddLight(Vec3 origin, float radius, Vec3 color) {
    Queue<CG_R_ADD_LIGHT_TO_SCENE>(origin, radius, 1.0f, color.r, color.g, color.b, 0, 0);
}

void RenderScene(const Camera& camera, int time, int flags, const areaMask_t& hiddenAreas) {
    const Vec2 size = Canvas::Window().size;
    refdef_t view{};
    view.width = static_cast<int>(size.x);
    view.height = static_cast<int>(size.y);
    view.fovX = camera.fovX;
    // Follows from the window's shape, so that nothing looks stretched: 90 degrees across at 1920
    // by 1080 give about 58.7 upwards.
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(camera.fovX) / 2) * size.y / size.x));
    view.viewOrigin = camera.origin;
    view.viewAxis = AnglesToAxis(camera.angles);
    view.time = time;
    view.rdflags = flags;
    view.areaMask = hiddenAreas;
    view.gradingWeights = {1, 0, 0, 0};
    Queue<CG_R_RENDER_SCENE>(view);
}

void ListenFrom(const Camera& camera, int entity) {
    // The entity is moved first, so that the listener and the player's own sounds share one place.
    Queue<CG_S_UPDATE_ENTITY_POSITION>(entity, camera.origin);
    Queue<CG_S_SET_LISTENER>(entity, AnglesToAxis(camera.angles));
}

} // namespace CGame
