/*
 * Gives the text after the first byte to either the MD5 mesh reader or the animation reader, and
 * checks what comes back. Both checks look at the links between lists, such as parents, weights
 * and components, which must stay inside the list they point into. A text that its reader refuses
 * ends the run quietly.
 */
#include "engine/renderer/formats/md5.h"

#include "fuzz/harness/fuzz.h"
#include "standin/content/models.h"

namespace {

using Fuzz::Check;

void CheckMesh(const md5Model_t& model) {
    Check(!model.bones.empty() && model.bones.size() <= MAX_BONES);
    // The size is cast to int so that a negative parent passes; compared as unsigned, -1 would
    // become a huge number and fail.
    for (const md5Bone_t& bone : model.bones)
        Check(bone.parentIndex < static_cast<int>(model.bones.size()));
    for (const md5Surface_t& surface : model.surfaces) {
        for (const md5Vertex_t& vertex : surface.verts)
            Check(vertex.firstWeight >= 0 && vertex.firstWeight + vertex.numWeights <= surface.weights.size());
        for (const md5Weight_t& weight : surface.weights)
            Check(weight.boneIndex < model.bones.size());
        for (const modelTriangle_t& triangle : surface.triangles) {
            for (int32_t index : triangle)
                Check(index >= 0 && static_cast<size_t>(index) < surface.verts.size());
        }
    }
}

void CheckAnimation(const md5Animation_t& animation) {
    Check(!animation.frames.empty() && animation.channels.size() <= MAX_BONES);
    for (const md5Channel_t& channel : animation.channels) {
        Check(channel.parentIndex < static_cast<int>(animation.channels.size()));
        // Each of the six low bits that is set takes one component from the frame. An offset of 4
        // with bits 000101 uses two, so at least 4 + 2 = 6 are needed.
        Check(channel.componentsOffset + std::popcount(channel.componentsBits & 63u) <=
              animation.numAnimatedComponents);
    }
    for (const md5Frame_t& frame : animation.frames)
        Check(frame.components.size() == animation.numAnimatedComponents);
}

} // namespace

// The first byte chooses the reader, so that one target covers both kinds of text.
void Fuzz::Run(ByteSpan input) {
    // The first byte is read below, so there has to be one.
    if (input.empty())
        return;
    std::string_view text = AsText(input.subspan(1));
    if (static_cast<uint8_t>(input[0]) & 1) {
        if (auto animation = R_LoadMD5Anim(text, "fuzz"))
            CheckAnimation(*animation);
    } else if (auto model = R_LoadMD5(text, "fuzz")) {
        CheckMesh(*model);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::SkeletalModel arm = Content::SampleArm();
    return {ToBytes("\0" + Content::WriteMd5Mesh(arm)), ToBytes("\1" + Content::WriteMd5Anim(arm, arm.animations[0]))};
}
