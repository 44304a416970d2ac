/*
 * Prints the loaded models and the memory they use, for a console command. One pass over the table
 * gives a line to each model, or to each distinct detail level of a mesh, and adds up the sizes
 * for the closing lines. The argument "frames" adds the surfaces of animated meshes.
 */
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/renderer/model/registry.h"

namespace {

constexpr int MEGABYTE = 1024 * 1024;

/// A listing shows every line, however alike.
Log::Logger Listing() {
    return Log::defaultLogger.WithoutSuppression();
}

// The surface details need both the flag and more than one frame; the tags are printed regardless.
void PrintMesh(const mdvModel_t& mesh, bool frames) {
    if (frames && mesh.frames.size() > 1) {
        Listing().Notice("\tnumSurfaces = %i", mesh.surfaces.size());
        Listing().Notice("\tnumFrames = %i", mesh.frames.size());
        for (const mdvSurface_t& surface : mesh.surfaces) {
            Listing().Notice("\t\tmesh = '%s'", surface.name);
            Listing().Notice("\t\t\tnumVertexes = %i", surface.numVerts);
            Listing().Notice("\t\t\tnumTriangles = %i", surface.triangles.size());
        }
    }
    Listing().Notice("\t\tnumTags = %i", mesh.numTags);
    for (const std::string& name : mesh.tagNames)
        Listing().Notice("\t\t\ttagName = '%s'", name);
}

} // namespace

void R_ListModels_f() {
    bool frames = Cmd_Argv(1) == "frames";
    int total = 0, count = 0;
    for (const model_t& model : trModels.models) {
        if (model.index == 0)
            continue;
        // Integer arithmetic: 1572864 bytes give 1 and 524288 * 100 / 1048576 = 50, printed as
        // 1.50. The remainder is below 1048576, so multiplying it by 100 still fits an int.
        int megabytes = model.dataSize / MEGABYTE, hundredths = model.dataSize % MEGABYTE * 100 / MEGABYTE;
        // Added once per model, although each detail level's line below repeats the whole model's
        // size, so the lines can sum to more than the total.
        total += model.dataSize;
        if (model.type != MOD_MESH) {
            Listing().Notice("%d.%02d MB '%s'", megabytes, hundredths, model.name);
            count++;
            continue;
        }
        for (int lod = 0; lod < MD3_MAX_LODS; lod++) {
            // A level that shares its mesh with the one before is skipped. The count follows the
            // printed lines: a mesh with three distinct levels adds three.
            if (!model.mdv[lod] || (lod > 0 && model.mdv[lod] == model.mdv[lod - 1]))
                continue;
            Listing().Notice("%d.%02d MB '%s' LOD = %i", megabytes, hundredths, model.name, lod);
            PrintMesh(*model.mdv[lod], frames);
            count++;
        }
    }
    Listing().Notice(" %d.%02d MB total model memory", total / MEGABYTE, total % MEGABYTE * 100 / MEGABYTE);
    Listing().Notice(" %i total models", count);
}
