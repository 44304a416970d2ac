#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/render.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/images/image_files.h"
#include "support/renderer/driver_hook.h"

namespace {

using Testing::MakeTga;
using Testing::PakFile;
using Testing::Picture;
using Testing::RendererHost;

/// The driver's own residency, with a room for handles that the test sets: a handle past it is refused, as a driver
/// that has no more room refuses one. (The driver itself crashes on its 1024th resident handle rather than refuse
/// it.) What is let through reaches the driver, so what is drawn samples the driver's resident handles.
struct ResidencyRoom {
    static inline size_t room = SIZE_MAX;
    static inline std::vector<GLuint64> resident;
    static inline int refused = 0;

    ResidencyRoom() {
        resident.clear();
        room = SIZE_MAX;
        refused = 0;
    }

    using Make = Testing::DriverHook<__glewMakeTextureHandleResidentARB>;
    using Drop = Testing::DriverHook<__glewMakeTextureHandleNonResidentARB>;
    const Make make{[](GLuint64 handle) {
        if (std::ranges::find(resident, handle) != resident.end())
            return;
        if (resident.size() >= room) {
            refused++;
            return;
        }
        resident.push_back(handle);
        Make::driver(handle);
    }};
    const Drop drop{[](GLuint64 handle) {
        if (std::erase(resident, handle))
            Drop::driver(handle);
    }};
    const Testing::DriverHook<__glewIsTextureHandleResidentARB> is{
        [](GLuint64 handle) -> GLboolean { return std::ranges::find(resident, handle) != resident.end(); }};
};

constexpr int PANELS = 6;

/// A grey room with six panels on its east wall, each with a texture of its own. The walls are one world material of
/// four textures, the panels two of six, which a polygon offset on the last three sets apart.
std::vector<PakFile> PanelRoom() {
    Content::MapBuilder map;
    const Bounds inside{{-256, -256, 0}, {512, 256, 256}};
    map.world.AddHollowBox("textures/res/grey", inside);
    map.rooms.push_back({inside});
    std::string scripts = "textures/res/grey { { map $whiteimage\nrgbGen const ( 0.5 0.5 0.5 ) } }\n";
    std::vector<PakFile> files;
    for (int i = 0; i < PANELS; i++) {
        const std::string name = Str::Format("textures/res/panel%d", i);
        scripts += Str::Format("%s {\ncull none\n%s\n{\nmap %s.tga\n}\n}\n", name, i < 3 ? "" : "polygonOffset", name);
        const auto level = static_cast<uint8_t>(40 * i);
        files.push_back({name + ".tga", MakeTga(2, 2, Rgba{255, level, static_cast<uint8_t>(255 - level), 255})});
        const float y = -210 + 70 * static_cast<float>(i);
        map.world.Add(Content::Panel(name.c_str(), {500, y + 30, 60}, {0, -60, 0}, {0, 0, 60}));
    }
    const int lightmap = map.AddLightmap(255, 255, 255);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    files.push_back({"maps/panels.bsp", map.Write()});
    files.push_back({"scripts/res.shader", scripts});
    return files;
}

refdef_t View(int time) {
    refdef_t view = Testing::WindowView({-200, 0, 96}, AnglesToAxis({0, 0, 0}));
    view.time = time;
    return view;
}

int DifferentPixels(const Picture& a, const Picture& b) {
    int different = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        different += !Testing::IsNear(a.pixels[i], b.pixels[i], 8);
    return different;
}

constexpr Testing::Rgb GREY{128, 128, 128};

/// The room drawn by the GPU-driven path, on a driver whose residency has the room that the test sets.
class TextureResidency : public ::testing::Test {
protected:
    TextureResidency() { host_.files.Mount(PanelRoom()); }

    /// Loads the room anew with that much room for resident handles, and draws it.
    Picture Draw(size_t room) {
        host_.Restart();
        ResidencyRoom::resident.clear();
        ResidencyRoom::refused = 0;
        ResidencyRoom::room = room;
        // See TextureHandles: the driver's handles must not have the numbers of the units of their samplers.
        GL_BindToTMU(0, trImages.blackImage);
        host_.Log().Clear();
        EXPECT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/panels.bsp"); }), "");
        Picture picture;
        for (int frame = 0; frame < 4; frame++) {
            picture = host_.DrawFrame([&] {
                host_.re.ClearScene();
                host_.re.RenderScene(View(100 + 33 * frame));
            });
        }
        EXPECT_TRUE(materialSystem.DrawsWorld()) << host_.Log().Text();
        return picture;
    }

    /// The picture with room for every handle, and how many that takes.
    void DrawWithRoomForAll() {
        all_ = Draw(SIZE_MAX);
        needed_ = ResidencyRoom::resident.size();
        ASSERT_EQ(ResidencyRoom::refused, 0);
        ASSERT_GT(all_.Count(GREY, 2), RendererHost::WIDTH * RendererHost::HEIGHT / 2) << "the room is drawn";
    }

    RendererHost host_{{.settings = {{"r_realtimeLightingRenderer", "0"},
                                     {"r_materialSystem", "1"},
                                     {"r_preferBindlessTextures", "1"}},
                        .environment = Testing::BindlessDriver()}};
    const ResidencyRoom driver_;
    Picture all_;
    size_t needed_ = 0;
};

// With room for all but one or two handles, each material takes room from the others, and the binding of the
// camera effects from what was bound the longest ago: every frame draws the whole picture.
TEST_F(TextureResidency, MaterialsTakeRoomFromEachOtherAndThePictureStays) {
    DrawWithRoomForAll();
    for (size_t short_ : {1, 2}) {
        SCOPED_TRACE(Str::Format("room for %d fewer", int(short_)));
        const Picture picture = Draw(needed_ - short_);
        EXPECT_GT(ResidencyRoom::refused, 0);
        EXPECT_TRUE(host_.Log().Contains("Making material 0 textures non-resident (4)")) << host_.Log().Text();
        EXPECT_FALSE(host_.Log().Contains("Not enough texture space")) << host_.Log().Text();
        EXPECT_EQ(DifferentPixels(picture, all_), 0);
    }
}

// With room for fewer handles than a material samples, it is warned of and left out of the frame, rather than drawn
// with a handle that is not resident; the rest of the room is drawn.
TEST_F(TextureResidency, AMaterialWithoutRoomIsLeftOut) {
    DrawWithRoomForAll();
    const Picture picture = Draw(4);
    EXPECT_TRUE(host_.Log().Contains("Not enough texture space! Some textures may be missing")) << host_.Log().Text();
    const int panelPixels = RendererHost::WIDTH * RendererHost::HEIGHT - all_.Count(GREY, 2);
    EXPECT_GT(DifferentPixels(picture, all_), 0) << "a material is missing";
    EXPECT_LE(DifferentPixels(picture, all_), panelPixels) << "only panels are missing";
    EXPECT_GE(picture.Count(GREY, 2), all_.Count(GREY, 2));
}

// Binding makes room also from the textures that world materials hold, rather than drop the frame while they hold
// it all; a material gets its room back from what was bound before its draw.
TEST_F(TextureResidency, BindingAndMaterialsTakeRoomFromEachOther) {
    host_.Restart();
    ResidencyRoom::resident.clear();
    ResidencyRoom::room = 2;
    Material walls;
    walls.textures = {trImages.redImage, trImages.greenImage};
    MaterialPacks packs;
    EXPECT_TRUE(MakeTexturesResident(walls, {}, packs, GL_HandlesGivenOut()));
    EXPECT_EQ(ResidencyRoom::resident.size(), 2u);

    uint64_t handle = 0;
    EXPECT_EQ(Testing::DropMessage([&] { handle = GL_BindToTMU(0, trImages.blueImage); }), "");
    EXPECT_TRUE(trImages.blueImage->bindlessResident);
    EXPECT_NE(std::ranges::find(ResidencyRoom::resident, handle), ResidencyRoom::resident.end());
    EXPECT_FALSE(trImages.redImage->bindlessResident) << "the one bound the longest ago is given up";
    EXPECT_TRUE(trImages.greenImage->bindlessResident);

    EXPECT_TRUE(MakeTexturesResident(walls, {}, packs, GL_HandlesGivenOut()));
    EXPECT_TRUE(trImages.redImage->bindlessResident && trImages.greenImage->bindlessResident);
    EXPECT_FALSE(trImages.blueImage->bindlessResident);
}

} // namespace
