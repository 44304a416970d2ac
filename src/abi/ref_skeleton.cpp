/*
 * Copies and transfers poses by their bones in use, 48 bytes each. Assign and ReadInto both call
 * Resize before they fill the bones, so that a zeroed tail stays zero.
 */
#include "abi/ref_skeleton.h"

#include <algorithm>

#include "common/errors.h"

namespace {

// Going from 50 bones to 30 zeroes bones 30 to 49; growing clears nothing. The loop ends at the
// old count, which must therefore still be in place on entry.
void Resize(refSkeleton_t& skeleton, uint16_t numBones) {
    for (int i = numBones; i < skeleton.numBones; i++)
        skeleton.bones[i] = {};
    skeleton.numBones = numBones;
}

} // namespace

void refSkeleton_t::Assign(const refSkeleton_t& other) {
    Resize(*this, other.numBones);
    type = other.type;
    bounds = other.bounds;
    scale = other.scale;
    std::copy_n(other.bones.begin(), numBones, bones.begin());
}

namespace Util {

void SerializeTraits<refSkeleton_t>::Write(Writer& writer, const refSkeleton_t& skeleton) {
    writer.Write<refSkeletonType_t>(skeleton.type);
    writer.WriteSize(skeleton.numBones);
    writer.Write<Bounds>(skeleton.bounds);
    writer.Write<float>(skeleton.scale);
    // The clamp bounds only the bytes taken from the array; the count above goes out as it is.
    writer.WriteData(skeleton.bones.data(), std::min<size_t>(skeleton.numBones, MAX_BONES) * sizeof(refBone_t));
}

refSkeleton_t SerializeTraits<refSkeleton_t>::Read(Reader& reader) {
    refSkeleton_t skeleton{};
    ReadInto(reader, skeleton);
    return skeleton;
}

void SerializeTraits<refSkeleton_t>::ReadInto(Reader& reader, refSkeleton_t& skeleton) {
    skeleton.type = reader.Read<refSkeletonType_t>();
    // The upper half of the count is the record's padding.
    const auto numBones = static_cast<uint16_t>(reader.ReadSize(sizeof(refBone_t)));
    skeleton.bounds = reader.Read<Bounds>();
    skeleton.scale = reader.Read<float>();
    if (numBones > MAX_BONES)
        Sys::Drop("IPC: Too many bones for refSkeleton_t: %i", numBones);

    // The count is stored only after the check, as the next Resize uses it to bound its loop.
    Resize(skeleton, numBones);
    reader.ReadData(skeleton.bones.data(), numBones * sizeof(refBone_t));
}

} // namespace Util
