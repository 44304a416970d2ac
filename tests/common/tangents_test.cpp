/*
 * Tests how R_CalcTangents derives a tangent frame from a textured triangle and how
 * R_TBNtoQtangents packs such a frame into four integers. Unpack reverses the packing, and
 * Difference measures how far two frames are apart. Damaged frames must still come out usable.
 */
#include "common/tangents.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace {

constexpr Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

/// Tangent, binormal and normal, as the programs unpack them.
Mat3 Unpack(const qtangent_t& q) {
    Mat3 frame = glm::mat3_cast(Quat(q[3], q[0], q[1], q[2]) / 32767.0f);
    // A quaternion and its negative are the same rotation, so the sign of the last component is
    // free to carry the handedness. That component must therefore never be packed as 0, which has
    // no sign.
    if (q[3] < 0)
        frame[0] = -frame[0];
    return frame;
}

float Difference(const Mat3& a, const Mat3& b) {
    return glm::distance(a[0], b[0]) + glm::distance(a[1], b[1]) + glm::distance(a[2], b[2]);
}

TEST(Tangents, FollowTheTextureHoweverASquareIsCut) {
    const Vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const float mirror : {1, -1}) {
        // The triangles differ in their corners and the last one also in its winding; neither may
        // change the frame, nor may the stretch of 3.
        for (const auto [a, b, c] : {std::array{0, 1, 2}, {0, 1, 3}, {2, 3, 0}, {3, 2, 1}}) {
            const Vec2 scale(mirror, 3);
            const Tangents frame = R_CalcTangents({corners[a], 0}, {corners[b], 0}, {corners[c], 0}, corners[a] * scale,
                                                  corners[b] * scale, corners[c] * scale);
            EXPECT_EQ(frame.tangent, X * mirror) << a << b << c;
            EXPECT_EQ(frame.binormal, Y) << a << b << c;
        }
    }
}

TEST(Tangents, EveryFrameSurvivesPackingWithItsHandedness) {
    EXPECT_EQ(R_TBNtoQtangents(X, Y, Z), QTANGENT_IDENTITY);
    for (int i = 0; i < 512; i++) {
        Mat3 frame = AnglesToAxis(Vec3(i % 8, i / 8 % 8, i / 64) * 45.0f);
        for (const bool mirrored : {false, true}) {
            // Only the directions of tangent and binormal count, so their lengths are spoilt on
            // purpose. The second pass has the binormal flipped.
            const qtangent_t packed = R_TBNtoQtangents(frame[0] * 5.0f, frame[1] * 0.2f, frame[2]);
            EXPECT_LT(Difference(Unpack(packed), frame), 1e-3) << i;
            EXPECT_TRUE(mirrored ? packed[3] < 0 : packed[3] > 0) << i;
            frame[1] = -frame[1];
        }
    }
}

TEST(Tangents, ImperfectFramesAreMended) {
    const Vec3 skew(0.3f, 0.3f, 0.5f), none(0);
    // Equal leaning is shared out: X + 0.3Y and Y + 0.3X return to X and Y, and so do two copies
    // of X + Y. With neither tangent nor binormal, any frame around Z will do, so only its axes
    // are checked.
    for (const Mat3& given : {Mat3(X + skew * Y, Y + skew * X, Z), Mat3(X + Z, none, Z), Mat3(Z, Y, Z),
                              Mat3(X, Y, none), Mat3(X + Y, X + Y, Z), Mat3(none, none, Z)}) {
        const Mat3 frame = Unpack(R_TBNtoQtangents(given[0], given[1], given[2]));
        EXPECT_LT(Difference(frame * glm::transpose(frame), Mat3(1)), 1e-3);
        EXPECT_LT(glm::distance(frame[2], Z), 1e-3);
        if (given[0] != none) {
            EXPECT_LT(Difference(frame, Mat3(1)), 1e-3);
        }
    }
    EXPECT_NE(R_TBNtoQtangents(none, none, none)[3], 0);
    EXPECT_NE(R_TBNtoQtangents(Vec3(NAN), Y, Z)[3], 0);
}

} // namespace
