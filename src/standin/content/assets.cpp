/*
 * Fills the base pak with images, sounds, models and videos.
 */
#include "standin/content/assets.h"

namespace Content {

void AddBaseAssets(Pak& pak) {
    AddBaseImages(pak);
    AddSounds(pak);
    AddModels(pak);
    AddVideos(pak);
}

} // namespace Content
