#include "standin/content/assets.h"

namespace Content {

void AddBaseAssets([[maybe_unused]] Pak& pak) {}

} // namespace Content
