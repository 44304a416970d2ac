/*
 * Loads the input as an MD3 model and, if it is accepted, checks its frames, tags, vertices and
 * triangle indexes against each other.
 */
#include "engine/renderer/formats/md3.h"

#include "fuzz/harness/fuzz.h"
#include "standin/content/models.h"

void Fuzz::Run(ByteSpan input) {
    auto model = R_LoadMD3(input, "fuzz");
    if (!model)
        return;
    Check(!model->frames.empty() && model->tags.size() == model->frames.size() * model->numTags);
    for (const mdvSurface_t& surface : model->surfaces) {
        // The list holds every frame's vertices, yet indexes stay within one frame: 3 frames of 8
        // make 24 vertices, but index 7 is the highest.
        Check(surface.verts.size() == model->frames.size() * surface.numVerts);
        for (const modelTriangle_t& triangle : surface.triangles) {
            for (int32_t index : triangle)
                Check(index >= 0 && index < surface.numVerts);
        }
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    return {Content::WriteMd3(Content::SampleCrate(0)), Content::WriteMd3(Content::SampleCrate(1))};
}
