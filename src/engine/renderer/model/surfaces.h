#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/renderer/formats/iqm.h"
#include "engine/renderer/formats/md3.h"
#include "engine/renderer/formats/md5.h"
#include "engine/renderer/gl/surface.h"

// What the back end draws of a model. Each record stays at its address until the renderer starts again, since draw
// surfaces point to it.

struct IBO_t;
struct shader_t;
struct VBO_t;

/// An MD3 surface whose two key frames the back end interpolates on the CPU.
struct srfMDVSurface_t : surface_t {
    const mdvModel_t* model;
    const mdvSurface_t* surface;
    shader_t* shader; ///< Of the first shader record, even when it is defaulted.
};

/// The same surface with all its frames in one vertex buffer, which the GPU interpolates.
struct srfVBOMDVMesh_t : surface_t {
    const mdvModel_t* model;
    const srfMDVSurface_t* mdvSurface; ///< The surface that it was made from, whose material it has.
    int numIndexes;
    int numVerts; ///< Of one frame.
    VBO_t* vbo;
    IBO_t* ibo;
};

/// One MD3 level of detail, which several levels can share.
struct mdvLod_t {
    std::vector<srfMDVSurface_t> surfaces;
    std::vector<srfVBOMDVMesh_t> vboSurfaces; ///< Empty without r_vboModels.
};

/// An MD5 mesh, skinned on the CPU.
struct srfMD5Surface_t : surface_t {
    const md5Model_t* model;
    const md5Surface_t* surface;
    int shaderIndex; ///< 0 when its material is defaulted.
};

/// A share of an MD5 mesh with a bone palette of its own, skinned on the GPU.
struct srfVBOMD5Mesh_t : surface_t {
    const md5Model_t* model;
    shader_t* shader;
    int skinIndex; ///< The mesh's place in the model, by which a skin chooses its material.
    int numBoneRemap;
    std::array<int32_t, MAX_BONES> boneRemapInverse; ///< Palette slot to model joint.
    int numIndexes;
    int numVerts; ///< All of the mesh's.
    VBO_t* vbo;
    IBO_t* ibo;
};

/// An IQM mesh. The model's buffers, when it has them, hold all meshes.
struct srfIQMSurface_t : surface_t {
    const IQModel_t* model;
    const srfIQModel_t* mesh;
    shader_t* shader; ///< The default material where the mesh's is defaulted.
    VBO_t* vbo;
    IBO_t* ibo;
};

/// The drawable records of a model, by type. Only those of the model's type are filled.
struct modelSurfaces_t {
    std::array<std::shared_ptr<const mdvLod_t>, 4> mdv; ///< For each counted level of detail.
    std::vector<srfMD5Surface_t> md5;
    std::vector<srfVBOMD5Mesh_t> md5VBO;
    std::vector<srfIQMSurface_t> iqm;
};
