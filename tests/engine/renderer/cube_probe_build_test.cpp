#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/cvar_registry.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/probe_cache.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::IsNear;
using Testing::RendererHost;
using Testing::Rgb;

constexpr std::string_view FOLDER = "reflectionCubemaps/cube/";
constexpr std::string_view GRID = "reflectionCubemaps/cube/cube.cubemapGrid";

/// The walls in the order of the cube's faces, +x, -x, +y, -y, +z, -z, each of a colour of its own. The floor
/// reflects, and so is white in every probe: while they are rendered, none has a picture yet.
struct Wall {
    std::string_view name;
    int axis;
    float side;
    Rgb color;
};
constexpr Wall WALLS[] = {
    {"px", 0, 256, {200, 0, 0}},    {"nx", 0, -256, {0, 160, 0}},  {"py", 1, 256, {0, 0, 120}},
    {"ny", 1, -256, {10, 200, 30}}, {"pz", 2, 256, {100, 0, 180}}, {"nz", 2, -256, {255, 255, 255}},
};

constexpr std::string_view REFLECTING_FLOOR = "normalMap $flatimage\nreflectionMap $whiteimage";
constexpr std::string_view SPECULAR_FLOOR = "diffuseMap $whiteimage\nnormalMap $flatimage\nspecularMap $whiteimage";

std::string Materials(std::string_view floor) {
    std::string text;
    for (const Wall& wall : WALLS) {
        if (wall.name == "nz")
            continue;
        const Rgb c = wall.color;
        text += Str::Format("textures/cube/%s\n{\n{\nmap $whiteimage\nrgbGen const ( %f %f %f )\n}\n}\n", wall.name,
                            c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    }
    return text + Str::Format("textures/cube/nz\n{\n%s\n}\n", floor);
}

/// By default without overbright light, so that the camera pass leaves colours as they are.
Bytes CubeMap(int overBrightBits = 0) {
    Content::MapBuilder map;
    map.worldspawn.push_back({"mapOverBrightBits", std::to_string(overBrightBits)});
    map.world.AddHollowBox("textures/cube/wall", {Vec3(-256), Vec3(256)});
    for (Content::MapSurface& surface : map.world.surfaces) {
        const Bounds bounds = surface.GetBounds();
        for (const Wall& wall : WALLS) {
            if (bounds.mins[wall.axis] == wall.side && bounds.maxs[wall.axis] == wall.side)
                surface.material.name = Str::Format("textures/cube/%s", wall.name);
        }
    }
    return map.Write();
}

/// Of the RGBA pixel in the middle of a square picture.
size_t CentreIndex(int size) {
    const auto half = static_cast<size_t>(size / 2);
    return 4 * (static_cast<size_t>(size) * half + half);
}

Rgb CentreOf(ByteSpan pixels, int size) {
    const size_t at = CentreIndex(size);
    return {std::to_integer<int>(pixels[at]), std::to_integer<int>(pixels[at + 1]),
            std::to_integer<int>(pixels[at + 2])};
}

/// The box with reflections on, loaded as a map is: from the registration's start to its end.
class ProbeBuild : public ::testing::Test {
protected:
    explicit ProbeBuild(std::string_view floor = REFLECTING_FLOOR, int overBrightBits = 0) {
        host_.files.Mount({{"maps/cube.bsp", CubeMap(overBrightBits)}, {"scripts/cube.shader", Materials(floor)}});
    }

    void Load(const RendererHost::Settings& settings = {}, bool destroyWindow = false) {
        RendererHost::Settings all = {{"r_reflectionMapping", "1"},
                                      {"r_physicalMapping", "0"},
                                      {"r_autoBuildCubeMaps", "1"},
                                      {"r_cubeProbeSize", "8"},
                                      {"r_cubeProbeSpacing", "256"}};
        for (const auto& [name, value] : settings)
            all[name] = value;
        host_.Log().Clear();
        host_.Restart(all, destroyWindow);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/cube.bsp"); }), "");
        host_.re.EndRegistration();
    }

    static std::string Saved(std::string_view path) {
        std::error_code error;
        std::string text = FS::HomePath::ReadFile(path, error);
        return error ? "" : text;
    }

    static void Replace(std::string_view path, std::string_view text) {
        FS::HomePath::OpenMode(path, FS::MODE_WRITE).Write(text);
    }

    static std::vector<Vec3> Origins() {
        std::vector<Vec3> origins;
        for (const cubemapProbe_t& probe : trWorld.cubeProbes)
            origins.push_back(probe.origin);
        return origins;
    }

    /// Looking straight down from the middle.
    Rgb Floor() {
        refdef_t view{};
        view.width = RendererHost::WIDTH;
        view.height = RendererHost::HEIGHT;
        view.fovX = view.fovY = 60;
        view.viewAxis = AnglesToAxis({90, 0, 0});
        view.gradingWeights = {1, 0, 0, 0};
        const Testing::Picture picture = host_.DrawFrame([&] { host_.re.RenderScene(view); });
        return picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2);
    }

    bool Rendered() { return host_.Log().Contains("...pre-rendering"); }

    RendererHost host_;
};

// The first probe's file, since the default probe is never kept.
TEST_F(ProbeBuild, FacesShowWhatLiesAlongThemWithOrWithoutARenderThread) {
    for (const char* smp : {"0", "1"}) {
        std::error_code absent;
        FS::HomePath::DeleteFile(GRID, absent);
        Load({{"r_smp", smp}}, true);
        ASSERT_EQ(GLimp_RenderThreadRunning(), smp == std::string_view("1"));
        ASSERT_TRUE(host_.Log().Contains(Str::Format("Saved cubemap probe grid %s", GRID))) << host_.Log().Text();
        ASSERT_GE(trWorld.cubeProbes.size(), 2u);
        EXPECT_TRUE(glConfig2.cubeProbesBuilt);
        EXPECT_EQ(trWorld.cubeProbes[0].cubemap->name, "_autoCube0");

        const std::string file = Saved(Str::Format("%s0.ktx", FOLDER));
        ImageReport report;
        const std::optional<Image> cube = LoadKTX({"0.ktx", AsBytes(file)}, report);
        ASSERT_TRUE(cube) << "r_smp " << smp;
        ASSERT_EQ(cube->numLayers, CUBE_FACES);
        for (int k = 0; k < CUBE_FACES; k++) {
            const Rgb expected = WALLS[k].color;
            EXPECT_TRUE(IsNear(CentreOf(cube->Data(k), cube->width), expected, 3)) << "face " << k << ", r_smp " << smp;
            // Opaque as far as it is bright.
            EXPECT_NEAR(std::to_integer<int>(cube->Data(k)[CentreIndex(cube->width) + 3]),
                        std::max({expected.red, expected.green, expected.blue}), 3)
                << "face " << k;
        }
    }
}

TEST_F(ProbeBuild, IsCachedOnceAndThenLoaded) {
    Load();
    ASSERT_TRUE(Rendered());
    const std::vector<Vec3> built = Origins();
    const std::string grid = Saved(GRID);
    EXPECT_TRUE(grid.starts_with("0 " + trWorld.headerString + "\n8 256\n")) << grid;

    Load();
    EXPECT_TRUE(host_.Log().Contains(Str::Format("Loaded cubemap probe grid from %s", GRID)));
    EXPECT_FALSE(Rendered());
    EXPECT_EQ(Origins(), built);
    EXPECT_EQ(trWorld.cubeProbes[0].cubemap, trImages.whiteCubeImage);
    EXPECT_NE(trWorld.cubeProbes[1].cubemap, nullptr);
    EXPECT_TRUE(glConfig2.cubeProbesBuilt);
}

// Each case leaves nothing of what it read, and the new cache serves the next load.
TEST_F(ProbeBuild, IsRebuiltWhenItsCacheIsStaleOrDamaged) {
    Load();
    const size_t probes = trWorld.cubeProbes.size();
    const std::string good = Saved(GRID);
    const glm::uvec3 size = trWorld.cubeProbeGrid.size;
    const std::string gridLine = Str::Format("\n%u %u %u %u\n", size.x, size.y, size.z, probes - 1);
    const auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    const auto cut = [](std::string text) { return text.substr(0, text.size() - 3); };

    const struct {
        std::string text; ///< Of the grid file; empty to delete the first probe's cube map instead.
        RendererHost::Settings settings;
        std::string message;
    } cases[] = {
        {good, {{"r_cubeProbeSize", "4"}}, "Saved cube probe parameters don't match current ones (current: size: 4"},
        {good, {{"r_cubeProbeSpacing", "512"}}, "Saved cube probe parameters don't match current ones"},
        {edited(trWorld.headerString, "1 2 3 4 5"), {}, "Saved cube probe version or BSP header doesn't match"},
        {edited(gridLine, Str::Format("\n%u 1 %u %u\n", size.x * size.y, size.z, probes - 1)),
         {},
         "Saved cube probe grid doesn't match the map's"},
        {good.substr(0, good.size() - 2) + "9\n", {}, "is damaged: cell"},
        {good.substr(0, good.size() - 3), {}, "is damaged"},
        // Stale counts before damage further on.
        {cut(edited(trWorld.headerString, "1 2 3 4 5")), {}, "Saved cube probe version or BSP header doesn't match"},
        {cut(good), {{"r_cubeProbeSize", "4"}}, "Saved cube probe parameters don't match current ones"},
        {"", {}, Str::Format("Failed to load cubemap %s0", FOLDER)},
    };
    for (const auto& row : cases) {
        Load();
        Load();
        ASSERT_TRUE(host_.Log().Contains("Loaded cubemap probe grid")) << row.message;
        if (row.text.empty())
            FS::HomePath::DeleteFile(Str::Format("%s0.ktx", FOLDER));
        else
            Replace(GRID, row.text);

        Load(row.settings);
        EXPECT_TRUE(host_.Log().Contains(row.message)) << row.message << "\n" << host_.Log().Text();
        EXPECT_TRUE(Rendered()) << row.message;
        if (row.settings.empty()) {
            EXPECT_EQ(trWorld.cubeProbes.size(), probes) << row.message;
        }
        for (const cubemapProbe_t& probe : trWorld.cubeProbes)
            EXPECT_NE(probe.cubemap, nullptr) << row.message;

        Load(row.settings);
        EXPECT_FALSE(Rendered()) << row.message;
    }
}

// The cache claims a probe more than it has files for: the first cube map is loaded before the load fails, and the
// rebuild then rewrites its file. A later load must read that file again.
TEST_F(ProbeBuild, ALoadAfterARebuildTakesTheFilesTheRebuildWrote) {
    Load();
    Result<ProbeCacheFile> cache = ReadProbeCache(Saved(GRID));
    ASSERT_TRUE(cache);
    cache->origins.push_back(Vec3(1, 2, 3));
    Replace(GRID, WriteProbeCache(*cache));

    Load();
    ASSERT_TRUE(host_.Log().Contains(Str::Format("Failed to load cubemap %s%u", FOLDER, cache->origins.size() - 1)));
    ASSERT_TRUE(host_.Log().Contains("Saved cubemap probe grid"));
    const size_t madeBefore = R_AllImages().size();

    host_.Log().Clear();
    Testing::RunCommands("buildcubemaps");
    ASSERT_TRUE(host_.Log().Contains("Loaded cubemap probe grid")) << host_.Log().Text();
    const auto& images = R_AllImages();
    const image_t* first = trWorld.cubeProbes.at(1).cubemap;
    const auto made = std::find_if(images.begin(), images.end(), [&](const image_t& image) { return &image == first; });
    EXPECT_GE(static_cast<size_t>(made - images.begin()), madeBefore);
}

// A probe face is drawn into the window and read back from it.
TEST_F(ProbeBuild, IsNoLargerThanTheWindow) {
    Load({{"r_autoBuildCubeMaps", "2"}, {"r_cubeProbeSize", "4096"}});
    const int side = std::min(RendererHost::WIDTH, RendererHost::HEIGHT);
    EXPECT_TRUE(host_.Log().Contains(Str::Format("Cube probe size exceeds the window (4096/%ix%i), using %i",
                                                 RendererHost::WIDTH, RendererHost::HEIGHT, side)))
        << host_.Log().Text();
    ASSERT_TRUE(Rendered());
    EXPECT_EQ(trWorld.cubeProbes.at(1).cubemap->width, side);
}

/// From 100 units towards -x of a point, looking along +x at the far wall.
Testing::Picture FacingTheFarWall(RendererHost& host, Vec3 from = Vec3(0)) {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = view.fovY = 60;
    view.viewOrigin = from - Vec3(100, 0, 0);
    view.viewAxis = Axis(1);
    view.gradingWeights = {1, 0, 0, 0};
    return host.DrawFrame([&] { host.re.RenderScene(view); });
}

// Each probe, or each cell of the grid, is a small cube that shows what its probe saw around it: towards the eye,
// the near wall, which the eye itself cannot see. The two nearest probes are marked, in green and red.
TEST_F(ProbeBuild, TheProbeOverlayShowsWhatEachProbeSawAndMarksTheNearest) {
    const Rgb near = WALLS[1].color;
    const auto marks = [](const Testing::Picture& picture) {
        return picture.Count({0, 255, 0}) + picture.Count({255, 0, 0});
    };
    for (const char* show : {"2", "1"}) {
        Load({{"r_autoBuildCubeMaps", "2"}, {"r_showCubeProbes", show}});
        const Vec3 probe = trWorld.cubeProbes.at(1).origin;
        const Testing::Picture shown = FacingTheFarWall(host_, probe);
        EXPECT_GT(shown.Count(near, 3), 100) << show;
        EXPECT_GT(marks(shown), 20) << show;

        Cvar::SetValue("r_showCubeProbes", "0");
        const Testing::Picture plain = FacingTheFarWall(host_, probe);
        EXPECT_EQ(plain.Count(near, 3), 0) << show;
        EXPECT_EQ(marks(plain), 0) << show;
    }
}

// Value 7 is face 1 of probe 1, drawn from the window's lower left corner over the view.
TEST_F(ProbeBuild, AProbeFaceCanBeSeenOverTheView) {
    Load({{"r_autoBuildCubeMaps", "2"}, {"r_showCubeProbeFace", "7"}});
    const Testing::Picture picture = FacingTheFarWall(host_);
    EXPECT_TRUE(IsNear(picture.At(4, RendererHost::HEIGHT - 5), WALLS[1].color, 3)) << picture.At(4, 235);
    EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), WALLS[0].color, 3));

    const size_t count = trWorld.cubeProbes.size();
    Cvar::SetValue("r_showCubeProbeFace", std::to_string(6 * count + 1));
    FacingTheFarWall(host_);
    EXPECT_TRUE(host_.Log().Contains(Str::Format("Cube probe face out of range! (%i/%i)", count, count)))
        << host_.Log().Text();
}

TEST_F(ProbeBuild, IsReadAndWrittenOnlyWhenTheSettingSaysSo) {
    Load({{"r_autoBuildCubeMaps", "2"}});
    EXPECT_TRUE(Rendered());
    EXPECT_FALSE(host_.Log().Contains("No saved cubemap grid"));
    EXPECT_FALSE(host_.Log().Contains("cubemap probe grid"));
    EXPECT_EQ(Saved(GRID), "");

    Load({{"r_autoBuildCubeMaps", "0"}});
    EXPECT_FALSE(Rendered());
    EXPECT_FALSE(glConfig2.cubeProbesBuilt);
    EXPECT_EQ(trWorld.cubeProbes.size(), 1u);
    Testing::RunCommands("buildcubemaps");
    EXPECT_TRUE(Rendered());
    EXPECT_TRUE(glConfig2.cubeProbesBuilt);
    EXPECT_EQ(Saved(GRID), "");
}

// The floor reflects the ceiling once a probe has seen it.
TEST_F(ProbeBuild, AReflectingSurfaceShowsTheNearestProbe) {
    Load({{"r_autoBuildCubeMaps", "0"}});
    EXPECT_TRUE(IsNear(Floor(), {255, 255, 255}, 3)) << Floor();
    Testing::RunCommands("buildcubemaps");
    EXPECT_TRUE(IsNear(Floor(), WALLS[4].color, 3)) << Floor();
}

class OverbrightProbeBuild : public ProbeBuild {
protected:
    OverbrightProbeBuild() : ProbeBuild(REFLECTING_FLOOR, 2) {}
};

// A probe is read back after the camera pass has brightened it, so the reflection must not be brightened again.
TEST_F(OverbrightProbeBuild, AReflectionIsBrightenedByTheLightFactorOnce) {
    Load({{"r_autoBuildCubeMaps", "2"}});
    ASSERT_EQ(trWorld.mapLightFactor, 4);
    EXPECT_TRUE(IsNear(Floor(), WALLS[4].color, 6)) << Floor();
}

// Two rooms that do not see each other. The second room's leaf, which takes the first probe, claims to reach far into
// the first room, so that its centre and its probe lie there: out of the leaf's sight, the probe serves no cell.
TEST(ProbePlacement, AProbeServesOnlyWhereItsLeafSeesItsCentre) {
    Content::MapBuilder builder;
    builder.world.AddHollowBox("textures/cube/px", {{-512, -128, 0}, {512, 128, 256}});
    builder.rooms = {{{{-512, -128, 0}, {0, 128, 256}}}, {{{0, -128, 0}, {512, 128, 256}}}};
    builder.sees = [](int from, int to) { return from == to; };
    MapFile map = builder.Build();
    for (dleaf_t& leaf : map.leafs) {
        if (leaf.cluster == 1)
            leaf.mins.x = -448, leaf.maxs.x = 32;
    }

    RendererHost host;
    host.files.Mount({{"maps/rooms.bsp", Content::WriteMap(map)}});
    host.Restart({{"r_reflectionMapping", "1"},
                  {"r_physicalMapping", "0"},
                  {"r_autoBuildCubeMaps", "2"},
                  {"r_cubeProbeSize", "8"}});
    ASSERT_EQ(Testing::DropMessage([&] { host.re.LoadWorldMap("maps/rooms.bsp"); }), "");
    host.re.EndRegistration();
    ASSERT_EQ(trWorld.cubeProbes.size(), 2u);
    ASSERT_EQ(trWorld.cubeProbes[1].origin.x, -208);
    EXPECT_TRUE(std::all_of(trWorld.cubeProbeCells.begin(), trWorld.cubeProbeCells.end(),
                            [](uint32_t probe) { return probe == 0; }));
}

class SpecularFloor : public ProbeBuild {
protected:
    SpecularFloor() : ProbeBuild(SPECULAR_FLOOR) {}
};

TEST_F(SpecularFloor, ReflectsTheNearestProbesOnceThereAreAny) {
    Load({{"r_autoBuildCubeMaps", "0"}, {"r_showReflectionMaps", "1"}});
    const Rgb unreflecting = Floor();
    EXPECT_FALSE(IsNear(unreflecting, WALLS[4].color, 20)) << unreflecting;
    Testing::RunCommands("buildcubemaps");
    EXPECT_TRUE(IsNear(Floor(), WALLS[4].color, 3)) << Floor();
}

} // namespace
