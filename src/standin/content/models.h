#pragma once

#include "standin/content/model_files.h"

// The sample models of the base pak.
namespace Content {

/// What a player looks like to others: a box of the player's size, around an origin 24 units above its feet.
VertexModel SamplePlayer();

/// A crate of two frames, the second taller, with a tag on its lid. Level 1 has fewer triangles.
VertexModel SampleCrate(int lod);

/// An arm of three joints along x (shoulder, elbow, hand), and the animation "bend", which bends the elbow by 90
/// degrees about z over five frames.
SkeletalModel SampleArm();

} // namespace Content
