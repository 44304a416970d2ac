#include "abi/ref_entity.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/drop.h"

namespace {

refEntity_t Posed(int bones) {
    refEntity_t entity{};
    entity.hModel = 7;
    entity.reserved1 = bones;
    entity.skeleton.type = SK_ABSOLUTE;
    entity.skeleton.numBones = static_cast<uint16_t>(bones);
    entity.skeleton.bounds = {{1, 2, 3}, {4, 5, 6}};
    entity.skeleton.scale = 0.5;
    for (int i = 0; i < bones; i++)
        entity.skeleton.bones[i].t.scale = static_cast<float>(bones + i);
    return entity;
}

bool SameBytes(const refEntity_t& a, const refEntity_t& b) {
    constexpr size_t FIELDS = offsetof(refEntity_t, skeleton) + offsetof(refSkeleton_t, scale) + sizeof(float);
    return std::memcmp(&a, &b, FIELDS) == 0 &&
           std::memcmp(&a.skeleton.bones, &b.skeleton.bones, sizeof(a.skeleton.bones)) == 0;
}

TEST(RefEntity, OnlyTheBonesInUseTravelAndNoOldOnesStay) {
    refEntity_t reused{}, assigned{};
    for (int bones : {3, MAX_BONES, 1, 0}) {
        const refEntity_t entity = Posed(bones);
        Util::Writer writer;
        writer.Write<refEntity_t>(entity);
        EXPECT_EQ(writer.Data().size(), 144 + 36 + 48u * bones);
        EXPECT_TRUE(SameBytes(Util::Reader(writer.Data()).Read<refEntity_t>(), entity)) << bones;

        Util::Reader reader(writer.Data());
        Util::SerializeTraits<refEntity_t>::ReadInto(reader, reused);
        assigned.Assign(entity);
        EXPECT_TRUE(SameBytes(reused, entity)) << bones;
        EXPECT_TRUE(SameBytes(assigned, entity)) << bones;
    }
}

TEST(RefEntity, TheBoneCountIsChecked) {
    const std::pair<uint32_t, const char*> cases[] = {
        {65537, ""},
        {2, "IPC: Unexpected end of message"},
        {257, "IPC: Too many bones for refSkeleton_t: 257"},
        {89478486, "IPC: Size out of range in message"},
    };
    for (const auto& [count, message] : cases) {
        Util::Writer writer;
        writer.Write<int32_t>(SK_RELATIVE);
        writer.Write<uint32_t>(count);
        writer.Write<std::array<float, 7 + 12>>(std::array<float, 7 + 12>{});
        EXPECT_EQ(Testing::DropMessage([&] { Util::Reader(writer.Data()).Read<refSkeleton_t>(); }), message);
    }
}

} // namespace
