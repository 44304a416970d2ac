/*
 * Turns a model surface into tesselator input by one of two routes. The CPU handlers pose the
 * vertices of the current entity in a shared scratch or straight in tess.vertexArray, blending two
 * frames for MDV and applying bone matrices for MD5 and IQM. The GPU route leaves the vertices in
 * static buffers and hands over bones or frame numbers, then calls Tess_End to draw. On the CPU
 * route the order matters: ask for room, add triangles based on the present tess.numVertexes, then
 * let that count grow. The scratch is overwritten by the next surface, so nothing may keep a span
 * into it.
 */
#include "engine/renderer/backend/model_surfaces.h"

#include <algorithm>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/skinning.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"

namespace {

/// The tesselator's scratch, of the thread that executes the command list.
struct Scratch {
    // The leading entries, one for each vertex of the surface in hand, are valid; the rest are
    // left over from earlier surfaces.
    std::array<Vec3, SHADER_MAX_VERTEXES> positions;
    std::array<Vec3, SHADER_MAX_VERTEXES> tangents;
    std::array<Vec3, SHADER_MAX_VERTEXES> binormals;
    std::array<Vec3, SHADER_MAX_VERTEXES> normals;
    // For MD5 this array holds the bind pose first and then the finished pose, in the same
    // entries.
    std::array<transform_t, MAX_BONES> bones;
    std::array<skinMatrix_t, MAX_BONES> matrices;
};
Scratch scratch;

const refEntity_t& Entity() {
    return backEnd.currentEntity->e;
}

/// The share of the old frame: none when the two frames are one.
float BackLerp() {
    const refEntity_t& e = Entity();
    return e.oldframe == e.frame ? 0 : e.backlerp;
}

/// The front end has checked the frames against the model; this keeps a stray one inside the surface.
int FrameOrFirst(int frame, size_t numFrames) {
    // With ten frames, 9 stays 9, while 10 and -1 both give 0. A model without frames gives 0 as
    // well, so callers need at least one stored frame.
    return frame >= 0 && static_cast<size_t>(frame) < numFrames ? frame : 0;
}

// Copies the triangles with `base` added to each index. The base may be negative, hence the 64-bit
// sum, but every sum must land on a vertex of the batch. The caller has already asked for room,
// and tess.numVertexes is left for it to advance.
void AddTriangles(std::span<const modelTriangle_t> triangles, int64_t base) {
    uint32_t* next = tess.indexArray + tess.numIndexes;
    for (const modelTriangle_t& triangle : triangles) {
        for (int32_t index : triangle)
            *next++ = static_cast<uint32_t>(index + base);
    }
    tess.numIndexes += static_cast<uint32_t>(3 * triangles.size());
}

// A zero vector comes back unchanged instead of being divided by zero, as when two opposite
// normals are blended half and half.
Vec3 Unit(Vec3 v) {
    const float length = glm::length(v);
    return length == 0 ? v : v / length;
}

/// Positions and normals of the entity's pose, into the scratch.
void LerpFrames(const mdvSurface_t& surface, size_t numFrames, bool normals) {
    const size_t numVerts = surface.numVerts;
    const float b = BackLerp();
    // The frames lie one after another, numVerts entries each: with 100 vertices, frame 2 begins
    // at entry 200.
    const Vec3* newPositions = &surface.verts[FrameOrFirst(Entity().frame, numFrames) * numVerts];
    const Vec3* oldPositions = &surface.verts[FrameOrFirst(Entity().oldframe, numFrames) * numVerts];
    // Normals are laid out like the positions, so the offset of the frame's first position finds
    // its first normal too.
    const Vec3* newNormals = &surface.normals[newPositions - surface.verts.data()];
    const Vec3* oldNormals = &surface.normals[oldPositions - surface.verts.data()];
    for (size_t v = 0; v < numVerts; v++) {
        // The weight belongs to the old frame: 0.25 takes a quarter of the old position and three
        // quarters of the new. At 0 the new frame is taken as stored, which also spares the
        // normals a needless normalisation.
        scratch.positions[v] = b == 0 ? newPositions[v] : oldPositions[v] * b + newPositions[v] * (1 - b);
        if (normals)
            scratch.normals[v] = b == 0 ? newNormals[v] : Unit(oldNormals[v] * b + newNormals[v] * (1 - b));
    }
}

// Adds each triangle's tangent and binormal to its three corners, so a shared vertex gathers those
// of all its triangles. It reads scratch.positions, so LerpFrames must have run for the same
// surface. The sums are not normalised here, and a vertex that no triangle uses keeps zero
// vectors.
void SumTangents(const mdvSurface_t& surface) {
    const size_t numVerts = surface.numVerts;
    // The sums of the previous surface are still in the scratch and would otherwise leak into this
    // one.
    std::fill_n(scratch.tangents.begin(), numVerts, Vec3(0));
    std::fill_n(scratch.binormals.begin(), numVerts, Vec3(0));
    for (const modelTriangle_t& t : surface.triangles) {
        const Tangents tangents =
            R_CalcTangents(scratch.positions[t[0]], scratch.positions[t[1]], scratch.positions[t[2]], surface.st[t[0]],
                           surface.st[t[1]], surface.st[t[2]]);
        for (int32_t index : t) {
            scratch.tangents[index] += tangents.tangent;
            scratch.binormals[index] += tangents.binormal;
        }
    }
}

/// The entity's bones for a model's bind pose, in the scratch.
std::span<const transform_t> FillBones(std::span<const transform_t> bind, float modelScale) {
    // The bind pose may have at most MAX_BONES entries. An empty one gives an empty span, which
    // Tess_SurfaceIQM takes to mean that the model is not skinned.
    const std::span<transform_t> bones = std::span(scratch.bones).first(bind.size());
    R_BoneTable(bones, bind, Entity().skeleton, modelScale, tess.skipTangents);
    return bones;
}

// Gives one matrix for each bone, in the same order, so the bone numbers stored with the vertices
// still apply.
std::span<const skinMatrix_t> FillMatrices(std::span<const transform_t> bones) {
    for (size_t i = 0; i < bones.size(); i++)
        scratch.matrices[i] = R_SkinMatrix(bones[i]);
    return std::span(scratch.matrices).first(bones.size());
}

// Gathers the bind transforms from the model's bone records into one contiguous run, as FillBones
// wants them. The result lies in scratch.bones, which FillBones then overwrites with the pose, so
// it must not be read after that call.
std::span<const transform_t> Md5BindPose(const md5Model_t& model) {
    std::array<transform_t, MAX_BONES>& bind = scratch.bones;
    // Filled in place: each entry is read before it is overwritten.
    for (size_t i = 0; i < model.bones.size(); i++)
        bind[i] = model.bones[i].t;
    return std::span(bind).first(model.bones.size());
}

/// Draws what the batch holds, and begins another like it for a surface with buffers of its own.
void RestartForStaticBuffers(VBO_t* vbo, IBO_t* ibo) {
    // The restart comes before the bindings, so that what is pending is drawn with the buffers it
    // was built for.
    Tess_Restart();
    R_BindVBO(vbo);
    R_BindIBO(ibo);
}

} // namespace

// Blends the two frames on the CPU, derives tangents from the blended positions, and appends the
// vertices one by one.
void Tess_SurfaceMDV(const srfMDVSurface_t& record) {
    GLimp_LogComment("--- Tess_SurfaceMDV ---\n");
    const mdvSurface_t& surface = *record.surface;
    const size_t numVerts = surface.numVerts;
    // Room is asked for before tess.numVertexes is read as the base of the indexes; if the batch
    // had to be begun anew in between, an earlier reading would be stale.
    Tess_CheckOverflow(static_cast<uint32_t>(numVerts), static_cast<uint32_t>(3 * surface.triangles.size()));
    AddTriangles(surface.triangles, tess.numVertexes);

    const bool tangents = !tess.skipTangents;
    LerpFrames(surface, record.model->frames.size(), tangents);
    if (tangents)
        SumTangents(surface);
    for (size_t v = 0; v < numVerts; v++) {
        // A pass that skips tangents keeps the identity qtangent, and the scratch normals, which
        // LerpFrames has not written then, are not read.
        tessVertex_t vertex{scratch.positions[v], {}, QTANGENT_IDENTITY, Vec4(surface.st[v], 0, 0)};
        if (tangents)
            vertex.qtangent = R_TBNtoQtangents(scratch.tangents[v], scratch.binormals[v], scratch.normals[v]);
        Tess_AddVertex(vertex);
    }
}

void Tess_SurfaceMD5(const srfMD5Surface_t& record) {
    GLimp_LogComment("--- Tess_SurfaceMD5 ---\n");
    const md5Surface_t& surface = *record.surface;
    Tess_CheckOverflow(static_cast<uint32_t>(surface.verts.size()),
                       static_cast<uint32_t>(3 * surface.triangles.size()));
    // The bones go from bind pose to entity pose here, and FillMatrices below turns them into what
    // the skinning multiplies by.
    const std::span<const transform_t> bones = FillBones(Md5BindPose(*record.model), record.model->internalScale);
    AddTriangles(surface.triangles, tess.numVertexes);
    R_SkinMD5Vertices(surface, FillMatrices(bones), tess.skipTangents, tess.vertexArray + tess.numVertexes);
    // The skinning wrote straight into the vertex array, so the count is advanced by hand, after
    // the triangles have used its old value.
    tess.numVertexes += static_cast<uint32_t>(surface.verts.size());
}

// Takes one of three ways: static buffers skinned by the GPU, vertices skinned on the CPU, or, for
// a model without joints, the stored vertices merely scaled.
void Tess_SurfaceIQM(const srfIQMSurface_t& record) {
    GLimp_LogComment("--- Tess_SurfaceIQM ---\n");
    const IQModel_t& model = *record.model;
    const srfIQModel_t& mesh = *record.mesh;
    const std::span<const transform_t> bones = FillBones(model.joints, model.internalScale);

    if (record.vbo && record.ibo) {
        RestartForStaticBuffers(record.vbo, record.ibo);
        if (bones.empty()) {
            // Vertex skinning is switched on even for a model without joints, so one bone without
            // rotation or translation carries the scale: a skeleton scale of 2 and an internal
            // scale of 0.5 give 1.
            tess.boneTransforms[0] = {Quat(1, 0, 0, 0), Vec3(0), Entity().skeleton.scale * model.internalScale};
            tess.boneCount = 1;
        } else {
            std::copy(bones.begin(), bones.end(), tess.boneTransforms.begin());
            tess.boneCount = static_cast<int>(bones.size());
        }
        tess.vertexSkinning = true;
        // The mesh is a range of the model's triangles, so the draw starts inside the index
        // buffer: a first triangle of 10 means index 30.
        tess.multiDrawFirstIndexes[0] = 3 * mesh.first_triangle;
        tess.multiDrawIndexCounts[0] = 3 * mesh.num_triangles;
        tess.multiDrawPrimitives = 1;
        Tess_End();
        return;
    }

    Tess_CheckOverflow(mesh.num_vertexes, 3 * mesh.num_triangles);
    // The triangles number their vertices across the whole model, the batch from its own start.
    // With 100 vertices in the batch and a mesh that starts at vertex 300, the base is -200, and
    // model vertex 305 becomes batch vertex 105.
    const int64_t base = int64_t{tess.numVertexes} - mesh.first_vertex;
    AddTriangles(std::span(model.triangles).subspan(mesh.first_triangle, mesh.num_triangles), base);
    tessVertex_t* out = tess.vertexArray + tess.numVertexes;
    if (!bones.empty()) {
        R_SkinIQMVertices(model, mesh.first_vertex, mesh.num_vertexes, FillMatrices(bones), tess.skipTangents, out);
    } else {
        // Not skinned: the stored model, at the skeleton's scale, with its tangent frames in any case.
        const float scale = Entity().skeleton.scale * model.internalScale;
        for (int i = mesh.first_vertex; i < mesh.first_vertex + mesh.num_vertexes; i++) {
            *out++ = {model.positions[i] * scale, model.colors[i],
                      R_TBNtoQtangents(model.tangents[i], model.bitangents[i], model.normals[i]),
                      Vec4(model.texcoords[i], 0, 0)};
        }
    }
    tess.numVertexes += mesh.num_vertexes;
}

// Draws a mesh whose vertices refer to a short list of bone slots instead of the model's full
// skeleton. Without both buffers it returns before the restart, leaving the open batch as it was.
void Tess_SurfaceVBOMD5Mesh(const srfVBOMD5Mesh_t& mesh) {
    GLimp_LogComment("--- Tess_SurfaceVBOMD5Mesh ---\n");
    if (!mesh.vbo || !mesh.ibo)
        return;
    RestartForStaticBuffers(mesh.vbo, mesh.ibo);
    tess.numIndexes = mesh.numIndexes;
    tess.numVertexes = mesh.numVerts;
    tess.boneCount = mesh.numBoneRemap;
    tess.vertexSkinning = true;

    const md5Model_t& model = *mesh.model;
    const refSkeleton_t& skeleton = Entity().skeleton;
    const bool bindTransforms = skeleton.type != SK_ABSOLUTE && tess.skipTangents;
    // The slot is what the vertices refer to, and boneRemapInverse names the model's bone behind
    // it: with {7, 2}, slot 0 is posed as bone 7 and slot 1 as bone 2.
    for (int slot = 0; slot < mesh.numBoneRemap; slot++) {
        // Without a pose, a pass that skips tangents takes the bones in model order, as it always has.
        const int bone = bindTransforms ? slot : mesh.boneRemapInverse[slot];
        // A bone number past the end reads the last bone's bind pose: with 20 bones, 25 reads bone
        // 19. The model must have at least one bone.
        const transform_t& bind = model.bones[std::min<size_t>(bone, model.bones.size() - 1)].t;
        tess.boneTransforms[slot] = R_BoneTransform(bind, bone, skeleton, model.internalScale, tess.skipTangents);
    }
    Tess_End();
}

// Leaves the blending of the frames to the GPU, with the same weight and the same frame checks as
// LerpFrames, so both routes show the same pose.
void Tess_SurfaceVBOMDVMesh(const srfVBOMDVMesh_t& mesh) {
    GLimp_LogComment("--- Tess_SurfaceVBOMDVMesh ---\n");
    if (!mesh.vbo || !mesh.ibo)
        return;
    RestartForStaticBuffers(mesh.vbo, mesh.ibo);
    tess.numIndexes = mesh.numIndexes;
    tess.numVertexes = mesh.numVerts;
    tess.vertexAnimation = true;

    // Binding the buffer has reset these.
    const size_t numFrames = mesh.model->frames.size();
    glState.vertexAttribsInterpolation = BackLerp();
    glState.vertexAttribsNewFrame = FrameOrFirst(Entity().frame, numFrames);
    glState.vertexAttribsOldFrame = FrameOrFirst(Entity().oldframe, numFrames);
    Tess_End();
}

// The casts rest on surfaceType naming the record's real type. True means that a handler took the
// surface, even one that returned early for want of buffers.
bool Tess_SurfaceModel(const surface_t& surface) {
    switch (surface.surfaceType) {
    case SF_MDV: Tess_SurfaceMDV(static_cast<const srfMDVSurface_t&>(surface)); return true;
    case SF_MD5: Tess_SurfaceMD5(static_cast<const srfMD5Surface_t&>(surface)); return true;
    case SF_IQM: Tess_SurfaceIQM(static_cast<const srfIQMSurface_t&>(surface)); return true;
    case SF_VBO_MD5MESH: Tess_SurfaceVBOMD5Mesh(static_cast<const srfVBOMD5Mesh_t&>(surface)); return true;
    case SF_VBO_MDVMESH: Tess_SurfaceVBOMDVMesh(static_cast<const srfVBOMDVMesh_t&>(surface)); return true;
    default: return false;
    }
}
