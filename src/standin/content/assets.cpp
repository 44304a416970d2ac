#include "standin/content/assets.h"

namespace Content {

void AddBaseAssets(Pak& pak) {
    AddSounds(pak);
}

} // namespace Content
