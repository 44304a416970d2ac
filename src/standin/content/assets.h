#pragma once

#include "standin/content/pak.h"

// What is made from code. Each kind of asset has a source file of its own in this folder, with a function that is
// declared here and called from the first. Text files go in data/, and files that the build makes or finds
// are listed in CMakeLists.txt. No name in a pak begins with "t/" or "m/".
namespace Content {

void AddBaseAssets(Pak& pak);
void AddBaseImages(Pak& pak);
void AddSounds(Pak& pak);
void AddModels(Pak& pak);
void AddVideos(Pak& pak);

} // namespace Content
