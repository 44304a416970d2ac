/*
 * Passes the calls that build and render a 3D scene to the renderer, reshaping arguments where its
 * functions take them in another form. Only the polygon lists are checked here.
 */
#include "abi/cgame_syscalls.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"

namespace CGameCall {
namespace {

/// The counts travel apart from the list, and must not reach past it.
void AddPolys(int shader, std::span<const polyVert_t> verts, int numVerts, int numPolys) {
    // 3 polygons of 4 vertices need a list of at least 12. The product is taken in 64 bits, since
    // 65536 times 65536 would overflow an int and could pass as small.
    if (numVerts >= 0 && numPolys >= 0 && int64_t{numVerts} * numPolys <= std::ssize(verts))
        re.AddPolysToScene(shader, numVerts, verts, numPolys);
}

} // namespace

void ServeScene(IPC::Dispatcher& call) {
    call.On<CG_R_CLEAR_SCENE>(re.ClearScene);
    call.On<CG_R_ADD_POLY_TO_SCENE>(re.AddPolyToSceneVX);
    call.On<CG_R_ADD_POLYS_TO_SCENE>(AddPolys);
    call.On<CG_R_ADD_LIGHT_TO_SCENE>(
        [](Vec3 origin, float radius, float intensity, float red, float green, float blue, int shader, int flags) {
            re.AddDynamicLightToSceneVX(origin, radius, intensity, {red, green, blue}, shader, flags);
        });
    // This light has no intensity, shader or flags, and goes to a renderer function of its own.
    call.On<CG_R_ADD_SIMPLE_LIGHT_TO_SCENE>([](Vec3 origin, float radius, float red, float green, float blue) {
        re.AddDynamicLightToSceneG3A(origin, radius, {red, green, blue});
    });
    call.On<CG_R_RENDER_SCENE>(re.RenderScene);
    call.On<CG_R_SET_COLOR_GRADING>(re.SetColorGrading);
    // Tests are registered and their visibility is asked for through ServeWorld; here they are
    // only added to the scene or given up.
    call.On<CG_R_ADD_VISTEST_TO_SCENE>(re.AddVisTestToScene);
    call.On<CG_R_UNREGISTER_VISTEST>(re.UnregisterVisTest);
}

} // namespace CGameCall
