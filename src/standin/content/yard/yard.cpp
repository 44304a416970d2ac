#include "standin/content/yard/yard.h"

#include "standin/content/yard/layout.h"
#include "standin/content/yard/light.h"
#include "standin/content/yard/textures.h"

namespace Content {

void AddYardAssets(Pak& pak) {
    Yard::Scene scene = Yard::Layout();
    Yard::Bake(scene);
    pak.Add("maps/yard.bsp", scene.map.Write());
    Yard::AddTextures(pak);
}

} // namespace Content
