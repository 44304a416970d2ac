#include "standin/content/yard/yard.h"

#include "standin/content/yard/layout.h"

namespace Content {

void AddYardAssets(Pak& pak) {
    pak.Add("maps/yard.bsp", Yard::Layout().map.Write());
}

} // namespace Content
