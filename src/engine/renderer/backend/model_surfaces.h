#pragma once

#include "engine/renderer/model/surfaces.h"

// The handlers that draw the surfaces of MD3, MD5 and IQM models of backEnd.currentEntity into the open batch. The
// CPU handlers append to it; the GPU handlers end it, draw their own buffers at once, and leave a batch begun with
// the same parameters. Only the thread that executes the command list calls them.

void Tess_SurfaceMDV(const srfMDVSurface_t& surface);
void Tess_SurfaceMD5(const srfMD5Surface_t& surface);
void Tess_SurfaceIQM(const srfIQMSurface_t& surface);
void Tess_SurfaceVBOMD5Mesh(const srfVBOMD5Mesh_t& mesh);
void Tess_SurfaceVBOMDVMesh(const srfVBOMDVMesh_t& mesh);

/// Runs the handler of a model surface. False for a surface of another type.
bool Tess_SurfaceModel(const surface_t& surface);
