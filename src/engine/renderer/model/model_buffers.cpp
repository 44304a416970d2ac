/*
 * Turns the data of a loaded model into what the back end draws: surface records with their
 * shaders, and static vertex and index buffers. Key-framed meshes get a pair of buffers for each
 * surface, MD5 surfaces one for each joint group, and an IQM model at most one that all its meshes
 * share. The records point into the model's mesh data without owning it, so that data must stay in
 * place as long as they are used.
 */
#include "engine/renderer/model/model_buffers.h"

#include <map>

#include "common/format.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/md5_groups.h"

namespace {

/// Four zero bytes for every vertex: vertex-colour stages see black, as they do on the CPU path.
constexpr std::array<uint8_t, 4> dummyColor{};

/// Key frames are stored as fractions of this, so that they fit normalised shorts.
constexpr float KEY_FRAME_RANGE = 512;

constexpr int NORMALIZED = ATTR_OPTION_NORMALIZE;
// Marks an attribute whose array holds one block of vertices for each key frame, block after
// block.
constexpr int FRAMES = ATTR_OPTION_HAS_FRAMES;

shader_t* ModelShader(std::string_view name) {
    return R_FindShader(name, shaderType_t::DYNAMIC_3D, REGISTER_DEFAULT);
}

// Three indexes for each triangle, in stored order. They count from the start of the surface's or
// model's vertex array, so the vertex buffer drawn with them must hold that whole array.
std::vector<uint32_t> Indexes(std::span<const modelTriangle_t> triangles) {
    std::vector<uint32_t> indexes;
    indexes.reserve(3 * triangles.size());
    for (const modelTriangle_t& triangle : triangles) {
        for (int32_t index : triangle)
            indexes.push_back(static_cast<uint32_t>(index));
    }
    return indexes;
}

/// The tangent frames of every frame of a surface, frame after frame.
std::vector<qtangent_t> MdvTangentFrames(const mdvSurface_t& surface, size_t numFrames) {
    const size_t numVerts = surface.numVerts;
    std::vector<qtangent_t> frames(numFrames * numVerts);
    std::vector<Tangents> sums(numVerts);
    for (size_t frame = 0; frame < numFrames; frame++) {
        const Vec3* positions = &surface.verts[frame * numVerts];
        // The sums are reused from frame to frame, so they must be cleared or a frame would
        // inherit the tangents of the one before.
        std::fill(sums.begin(), sums.end(), Tangents{Vec3(0), Vec3(0)});
        for (const modelTriangle_t& t : surface.triangles) {
            const Tangents tangents = R_CalcTangents(positions[t[0]], positions[t[1]], positions[t[2]],
                                                     surface.st[t[0]], surface.st[t[1]], surface.st[t[2]]);
            // Each triangle adds its tangents to its three corners; normalising the sum later
            // gives the vertex an average direction.
            for (int32_t index : t) {
                sums[index].tangent += tangents.tangent;
                sums[index].binormal += tangents.binormal;
            }
        }
        for (size_t v = 0; v < numVerts; v++) {
            // A vertex that no triangle uses, or whose tangents cancel out, has a sum of length 0.
            // It stays zero, as normalising it would divide by zero.
            const auto unit = [](Vec3 sum) { return glm::length(sum) == 0 ? sum : glm::normalize(sum); };
            frames[frame * numVerts + v] =
                R_TBNtoQtangents(unit(sums[v].tangent), unit(sums[v].binormal), surface.normals[frame * numVerts + v]);
        }
    }
    return frames;
}

// Puts all key frames of a surface into one vertex buffer. The address of `record` is kept in the
// result, so the record must already be where it will stay.
srfVBOMDVMesh_t MakeMdvMesh(const model_t& model, const mdvModel_t& mesh, const srfMDVSurface_t& record) {
    const mdvSurface_t& surface = *record.surface;
    const auto numFrames = static_cast<uint32_t>(mesh.frames.size());
    std::vector<Vec3> positions(surface.verts.size());
    // This covers the positions of all frames, not only the first. A coordinate of 256 becomes
    // 0.5.
    for (size_t i = 0; i < positions.size(); i++)
        positions[i] = surface.verts[i] / KEY_FRAME_RANGE;
    const std::vector<qtangent_t> qtangents = MdvTangentFrames(surface, numFrames);

    // The first GL type is that of the source array, the second that of the buffer. Texture
    // coordinates and colours lack FRAMES because they are the same in every key frame.
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, surface.st.data(), 2, sizeof(Vec2)},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, dummyColor.data(), 4, 0, NORMALIZED},
        {ATTR_INDEX_QTANGENT, GL_SHORT, GL_SHORT, qtangents.data(), 4, sizeof(qtangent_t), NORMALIZED | FRAMES},
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_SHORT, positions.data(), 3, sizeof(Vec3), NORMALIZED | FRAMES},
    };
    const std::string names = Str::Format("%s '%s'", model.name, surface.name);
    const auto numVerts = static_cast<uint32_t>(surface.numVerts);
    VBO_t* vbo = R_CreateStaticVBO("MD3 surface VBO " + names, specs, numVerts, numFrames);
    // The second key frame of an interpolation is read through these.
    vbo->attribs[ATTR_INDEX_POSITION2] = vbo->attribs[ATTR_INDEX_POSITION];
    vbo->attribs[ATTR_INDEX_QTANGENT2] = vbo->attribs[ATTR_INDEX_QTANGENT];
    vbo->attribBits |= ATTR_POSITION2 | ATTR_QTANGENT2;
    IBO_t* ibo = R_CreateStaticIBO("MD3 surface IBO " + names, Indexes(surface.triangles));

    // The vertex count is that of a single frame, though the buffer holds numFrames times as many
    // positions.
    return {{SF_VBO_MDVMESH},           &mesh, &record, static_cast<int>(3 * surface.triangles.size()),
            static_cast<int>(numVerts), vbo,   ibo};
}

std::shared_ptr<const mdvLod_t> MakeMdvLod(const model_t& model, const mdvModel_t& mesh) {
    auto lod = std::make_shared<mdvLod_t>();
    lod->surfaces.reserve(mesh.surfaces.size());
    for (const mdvSurface_t& surface : mesh.surfaces)
        lod->surfaces.push_back({{SF_MDV}, &mesh, &surface, ModelShader(surface.shaderName)});
    // A second loop, because each GPU mesh keeps the address of its record: all records must be in
    // the vector before the first address is taken, or a later push_back could move them.
    for (const srfMDVSurface_t& record : lod->surfaces)
        lod->vboSurfaces.push_back(MakeMdvMesh(model, mesh, record));
    return lod;
}

/// Levels that share a mesh share its records.
void MakeMdvSurfaces(model_t& model) {
    // If only levels 0 and 2 loaded, level 1 has the mesh of level 0, and two sets of records and
    // buffers serve the three levels.
    std::map<const mdvModel_t*, std::shared_ptr<const mdvLod_t>> made;
    for (int lod = 0; lod < model.numLods; lod++) {
        const mdvModel_t* mesh = model.mdv[lod].get();
        if (!made.contains(mesh))
            made[mesh] = MakeMdvLod(model, *mesh);
        model.surfaces.mdv[lod] = made[mesh];
    }
}

// The vertex buffer holds every vertex of the surface, even those that the group does not use, so
// the group's triangles keep their indexes. Between the groups of a surface only the bone factors
// differ, as their slots are those of the group's own palette.
srfVBOMD5Mesh_t R_GenerateMD5VBOSurface(const model_t& model, const md5Surface_t& surface,
                                        const md5TriangleGroup_t& group, int surfaceIndex, int number) {
    std::vector<qtangent_t> qtangents;
    qtangents.reserve(surface.verts.size());
    for (const md5Vertex_t& v : surface.verts)
        qtangents.push_back(R_TBNtoQtangents(Vec3(v.tangent), Vec3(v.binormal), Vec3(v.normal)));
    const std::vector<std::array<uint16_t, 4>> factors = R_MD5BoneFactors(surface, group);
    // A group has at least one triangle, so the surface has a first vertex. Positions and texture
    // coordinates are read in place from the vertex array, with the size of a whole vertex as
    // stride.
    const md5Vertex_t& first = surface.verts.front();

    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_BONE_FACTORS, GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT, factors.data(), 4, sizeof(factors[0])},
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_SHORT, &first.position, 3, sizeof(md5Vertex_t), NORMALIZED},
        {ATTR_INDEX_QTANGENT, GL_SHORT, GL_SHORT, qtangents.data(), 4, sizeof(qtangent_t), NORMALIZED},
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, &first.texCoords, 2, sizeof(md5Vertex_t)},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, dummyColor.data(), 4, 0, NORMALIZED},
    };
    const std::string names = Str::Format("%s %d", model.name, number);
    const auto numVerts = static_cast<uint32_t>(surface.verts.size());
    // The shader of handle 0 only fills the field until MakeMd5Surfaces sets that of the surface.
    srfVBOMD5Mesh_t mesh{{SF_VBO_MD5MESH},
                         model.md5.get(),
                         R_GetShaderByHandle(0),
                         surfaceIndex,
                         group.numBoneRemap,
                         group.boneRemapInverse,
                         static_cast<int>(3 * group.triangles.size()),
                         static_cast<int>(numVerts),
                         nullptr,
                         nullptr};
    mesh.vbo = R_CreateStaticVBO("MD5 surface VBO " + names, specs, numVerts);
    mesh.ibo = R_CreateStaticIBO("MD5 surface IBO " + names, Indexes(group.triangles));
    return mesh;
}

// The first loop makes one record for each surface in order, so that record s belongs to surface
// s. The second loop relies on this when it looks up the shader of a group.
void MakeMd5Surfaces(model_t& model) {
    const md5Model_t& md5 = *model.md5;
    for (const md5Surface_t& surface : md5.surfaces) {
        const shader_t* shader = ModelShader(surface.shader);
        // A material that fell back to the default shader is stored as index 0.
        model.surfaces.md5.push_back({{SF_MD5}, &md5, &surface, shader->defaultShader ? 0 : shader->index});
    }
    // Without GPU skinning no palette can be drawn, so no triangle goes into one.
    const int limit = glConfig2.vertexSkinningAvailable ? glConfig2.maxVertexSkinningBones : 0;
    for (size_t s = 0; s < md5.surfaces.size(); s++) {
        const md5Surface_t& surface = md5.surfaces[s];
        // With a limit of 0, NewBones refuses the first weighted joint, since 0 + 0 >= 0, and the
        // surface gets no group.
        for (const md5TriangleGroup_t& group : R_GroupMD5Triangles(surface, limit, model.name)) {
            // Counts through the whole model, so that the buffers of different surfaces and groups
            // get different names.
            const int number = static_cast<int>(model.surfaces.md5VBO.size());
            srfVBOMD5Mesh_t& mesh = model.surfaces.md5VBO.emplace_back(
                R_GenerateMD5VBOSurface(model, surface, group, static_cast<int>(s), number));
            mesh.shader = R_GetShaderByHandle(model.surfaces.md5[s].shaderIndex);
        }
    }
}

/// One vertex buffer and one index buffer for all meshes.
std::pair<VBO_t*, IBO_t*> MakeIqmBuffers(const model_t& model) {
    const IQModel_t& iqm = *model.iqm;
    const size_t numVerts = iqm.positions.size();
    std::vector<std::array<uint16_t, 4>> factors(numVerts);
    std::vector<qtangent_t> qtangents(numVerts);
    // The factors have the layout of R_MD5BoneFactors, slot low and weight high, but the joint
    // index is used without a remap: the caller comes here only if the whole skeleton fits one
    // palette.
    for (size_t v = 0; v < numVerts; v++) {
        for (int k = 0; k < 4; k++)
            factors[v][k] = static_cast<uint16_t>(iqm.blendWeights[v][k] * 256 + iqm.blendIndexes[v][k]);
        qtangents[v] = R_TBNtoQtangents(iqm.tangents[v], iqm.bitangents[v], iqm.normals[v]);
    }
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_BONE_FACTORS, GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT, factors.data(), 4, sizeof(factors[0])},
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_SHORT, iqm.positions.data(), 3, sizeof(Vec3), NORMALIZED},
        {ATTR_INDEX_QTANGENT, GL_SHORT, GL_SHORT, qtangents.data(), 4, sizeof(qtangent_t), NORMALIZED},
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, iqm.texcoords.data(), 2, sizeof(Vec2)},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, iqm.colors.data(), 4, sizeof(iqm.colors[0]), NORMALIZED},
    };
    VBO_t* vbo = R_CreateStaticVBO("IQM surface VBO " + model.name, specs, static_cast<uint32_t>(numVerts));
    IBO_t* ibo = R_CreateStaticIBO("IQM surface IBO " + model.name, Indexes(iqm.triangles));
    return {vbo, ibo};
}

void MakeIqmSurfaces(model_t& model) {
    const IQModel_t& iqm = *model.iqm;
    std::pair<VBO_t*, IBO_t*> buffers{};
    // IQM meshes are not split into groups, so a model with more joints than a palette holds gets
    // no buffers. Its records are made all the same, with null for both. The setting is read here
    // once, so records already made do not follow a later change of it.
    const bool gpu = r_vboModels.Get() && glConfig2.vertexSkinningAvailable &&
                     iqm.num_joints <= glConfig2.maxVertexSkinningBones && !iqm.positions.empty();
    if (gpu)
        buffers = MakeIqmBuffers(model);
    for (const srfIQModel_t& mesh : iqm.surfaces) {
        shader_t* shader = ModelShader(mesh.material);
        if (shader->defaultShader)
            shader = trMaterials.defaultShader;
        model.surfaces.iqm.push_back({{SF_IQM}, &iqm, &mesh, shader, buffers.first, buffers.second});
    }
}

} // namespace

// The type is an argument because R_LoadModel keeps model.type at MOD_BAD during this call. The
// MD5 and IQM paths append their records, so a second call for the same model would add them
// twice.
void R_MakeModelSurfaces(model_t& model, modtype_t type) {
    switch (type) {
    case MOD_MESH: return MakeMdvSurfaces(model);
    case MOD_MD5: return MakeMd5Surfaces(model);
    case MOD_IQM: return MakeIqmSurfaces(model);
    // MOD_BAD and MOD_BSP get no records here.
    default: return;
    }
}
