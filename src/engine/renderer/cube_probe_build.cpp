#include "engine/renderer/cube_probe_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include "common/errors.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/backend/frame.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/image/lookup.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/saving.h"
#include "engine/renderer/image/upload.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/scene.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/probe_cache.h"
#include "engine/renderer/world/tr_world.h"

namespace {

enum AutoBuild { AUTO_BUILD_OFF, AUTO_BUILD_CACHED, AUTO_BUILD_ALWAYS };

using FaceBuffers = std::array<std::vector<std::byte>, CUBE_FACES>;

imageParams_t ProbeImageParams(int bits) {
    imageParams_t params;
    params.bits = bits;
    params.filter = FILTER_NEAREST;
    params.wrapType = WRAP_EDGE_CLAMP;
    return params;
}

/// "reflectionCubemaps/arena/"
std::string CacheFolder() {
    return Str::Format("%s/%s/", "reflectionCubemaps", trWorld.world->baseName);
}

std::string GridPath(std::string_view folder) {
    return Str::Format("%s%s%s", folder, trWorld.world->baseName, ".cubemapGrid");
}

std::optional<std::string> ReadGridFile(const std::string& path) {
    std::error_code error;
    const FS::File file = FS::HomePath::OpenMode(path, FS::MODE_READ, error);
    std::string text;
    if (!error)
        text = file.ReadAll(error);
    if (error == std::errc::no_such_file_or_directory) {
        Log::Notice("No saved cubemap grid found for %s", path);
        return std::nullopt;
    }
    if (error) {
        Log::Warn("Failed to open cubemap probe grid file %s: %s", path, error.message());
        return std::nullopt;
    }
    return text;
}

/// Whether the file was made for this map and these settings, told in the order in which its lines are read.
bool HeadMatches(const ProbeCacheFile& saved, uint32_t size) {
    const CubeProbeGrid& grid = trWorld.cubeProbeGrid;
    if (saved.version != ProbeCacheFile::VERSION || saved.header != trWorld.headerString) {
        Log::Notice(
            "Saved cube probe version or BSP header doesn't match the current one (current: version: %u, "
            "header: %s; saved: version: %u, header: %s)",
            ProbeCacheFile::VERSION, trWorld.headerString, saved.version, saved.header);
        return false;
    }
    if (saved.probeSize != size || saved.spacing != grid.spacing) {
        Log::Notice(
            "Saved cube probe parameters don't match current ones (current: size: %u, spacing: %u; saved: "
            "size: %u, spacing: %u)",
            size, grid.spacing, saved.probeSize, saved.spacing);
        return false;
    }
    return true;
}

bool GridMatches(const ProbeCacheFile& saved) {
    const CubeProbeGrid& grid = trWorld.cubeProbeGrid;
    if (saved.gridSize != grid.size) {
        Log::Notice("Saved cube probe grid doesn't match the map's (current: %u %u %u; saved: %u %u %u)", grid.size.x,
                    grid.size.y, grid.size.z, saved.gridSize.x, saved.gridSize.y, saved.gridSize.z);
        return false;
    }
    return true;
}

/// Either every probe and cell of the cache, or, after the message that says why, only the default probe.
bool LoadCache(std::string_view folder, uint32_t size) {
    const std::string path = GridPath(folder);
    const std::optional<std::string> text = ReadGridFile(path);
    if (!text)
        return false;
    const auto damaged = [&](const Result<ProbeCacheFile>& read) {
        if (!read)
            Log::Warn("Saved cubemap probe grid %s is damaged: %s", path, read.Error().message);
        return !read;
    };
    // A stale file is told as such even when it is damaged further on.
    const Result<ProbeCacheFile> head = ReadProbeCacheHead(*text);
    if (damaged(head) || !HeadMatches(*head, size))
        return false;
    const Result<ProbeCacheFile> saved = ReadProbeCache(*text);
    if (damaged(saved) || !GridMatches(*saved))
        return false;

    for (uint32_t i = 0; i < saved->origins.size(); i++) {
        image_t* cubemap = R_FindCubeImage(Str::Format("%s%u", folder, i), ProbeImageParams(IMGFLAG_HOMEFOLDER));
        if (!cubemap || cubemap->type != GL_TEXTURE_CUBE_MAP) {
            Log::Warn("Failed to load cubemap %s%u", folder, i);
            R_ResetCubeProbes();
            return false;
        }
        trWorld.cubeProbes.push_back({saved->origins[i], cubemap});
    }
    std::copy(saved->cells.begin(), saved->cells.end(), trWorld.cubeProbeCells.begin());
    Log::Notice("Loaded cubemap probe grid from %s", path);
    return true;
}

ProbeCacheFile CacheOfProbes(uint32_t size) {
    ProbeCacheFile cache{.header = trWorld.headerString,
                         .probeSize = size,
                         .spacing = trWorld.cubeProbeGrid.spacing,
                         .gridSize = trWorld.cubeProbeGrid.size};
    for (size_t i = 1; i < trWorld.cubeProbes.size(); i++)
        cache.origins.push_back(trWorld.cubeProbes[i].origin);
    cache.cells.assign(trWorld.cubeProbeCells.begin(), trWorld.cubeProbeCells.end());
    return cache;
}

void SaveCache(std::string_view folder, uint32_t size) {
    const std::string path = GridPath(folder);
    std::error_code error;
    FS::File file = FS::HomePath::OpenMode(path, FS::MODE_WRITE, error);
    if (error) {
        Log::Warn("Failed to open cubemap grid file %s: %s", path, error.message());
        return;
    }
    for (size_t i = 1; i < trWorld.cubeProbes.size(); i++) {
        SaveImageKTX(Str::Format("%s%u.ktx", folder, i - 1), *trWorld.cubeProbes[i].cubemap);
        // A cube map loaded from the file before, say by a load that failed further on, no longer matches it.
        R_ForgetImageName(Str::Format("%s%u", folder, i - 1));
    }

    file.Write(WriteProbeCache(CacheOfProbes(size)));
    file.Flush(error);
    if (!error)
        file.Close(error);
    if (error) {
        file = {};
        Sys::Drop("Failed to write cubemap probe grid: %s %s", path, error.message());
    }
    Log::Notice("Saved cubemap probe grid %s", path);
}

FaceBuffers AllocateFaces(int size) {
    try {
        FaceBuffers faces;
        for (std::vector<std::byte>& face : faces)
            face.resize(size_t{4} * size * size);
        return faces;
    } catch (const std::bad_alloc&) {
        Sys::Error("Z_Malloc: Out of memory");
    }
}

/// A read-back face is opaque as far as it is bright: each alpha becomes the largest of its colours.
void AlphaFromBrightness(std::span<std::byte> pixels) {
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
        pixels[i + 3] = std::max({pixels[i], pixels[i + 1], pixels[i + 2]});
}

void DrawFrame(const refdef_t& scene) {
    RE_BeginFrame();
    RE_RenderScene(scene);
    RE_EndFrame(nullptr, nullptr);
}

/// The picture is read back when the frame's post-processing runs, so the face is ready once the frame has run.
void RenderFace(refdef_t& scene, std::span<std::byte> face, int size, int k) {
    scene.viewAxis = CUBE_FACE_AXES[k];
    std::fill(face.begin(), face.end(), std::byte{0xFF});
    if (glConfig2.materialSystemInUse) {
        tr.refdef.pixelTarget = {};
        DrawFrame(scene);
    }
    tr.refdef.pixelTarget = face;
    tr.refdef.pixelTargetWidth = tr.refdef.pixelTargetHeight = size;
    DrawFrame(scene);
    GLimp_AwaitRenderThread();
    AlphaFromBrightness(face);
}

/// Main thread, holding the context.
image_t* UploadCube(std::string_view name, const FaceBuffers& faces, int size) {
    const imageParams_t params = ProbeImageParams(IMGFLAG_RGBA8);
    image_t& image = *R_AllocImage(name, false);
    image.type = GL_TEXTURE_CUBE_MAP;
    image.width = image.height = size;
    image.numLayers = CUBE_FACES;
    image.bits = params.bits;
    image.filter = params.filter;
    image.wrapType = params.wrapType;
    std::array<ByteSpan, CUBE_FACES> levels;
    std::transform(faces.begin(), faces.end(), levels.begin(), [](const auto& face) { return ByteSpan(face); });
    R_UploadImage(name, levels, CUBE_FACES, 1, image, params);
    return &image;
}

/// Keeps the face buffers alive until nothing can write into them any more, also when a frame drops: the render
/// thread may still be reading a face back, and a half-built list, which would be issued later, points into them.
class FacesInFlight {
public:
    FacesInFlight() : exceptions_(std::uncaught_exceptions()) {}

    ~FacesInFlight() {
        GLimp_WaitForRenderThread();
        if (std::uncaught_exceptions() > exceptions_)
            R_CommandList().Clear();
    }

    FacesInFlight(const FacesInFlight&) = delete;
    FacesInFlight& operator=(const FacesInFlight&) = delete;

private:
    int exceptions_;
};

void RenderProbes(int size) {
    FaceBuffers cubeFaceBuffers = AllocateFaces(size);
    const FacesInFlight inFlight;
    refdef_t scene{};
    scene.width = scene.height = size;
    scene.fovX = scene.fovY = 90;
    scene.rdflags = REFDEF_NOPROBEVIEW | REFDEF_PROBEVIEW;
    scene.gradingWeights = {0, 0, 0, 1};
    for (size_t i = 0; i < trWorld.cubeProbes.size(); i++) {
        scene.viewOrigin = trWorld.cubeProbes[i].origin;
        for (int k = 0; k < CUBE_FACES; k++)
            RenderFace(scene, cubeFaceBuffers[k], size, k);
        trWorld.cubeProbes[i].cubemap = UploadCube(Str::Format("_autoCube%d", i), cubeFaceBuffers, size);
    }
}

/// Probes are drawn plainly: at the gamma of the file and with every surface drawn.
class PlainSettings {
public:
    PlainSettings() : occlusionCulling_(r_gpuOcclusionCulling.Get()), gamma_(r_gamma.Get()) {
        r_gpuOcclusionCulling.Set(false);
        Cvar::SetValue("r_gamma", "1");
    }

    ~PlainSettings() {
        r_gpuOcclusionCulling.Set(occlusionCulling_);
        const bool whole = gamma_ == std::trunc(gamma_);
        Cvar::SetValue("r_gamma", whole ? Str::Format("%i", static_cast<int>(gamma_)) : Str::Format("%f", gamma_));
        tr.refdef.pixelTarget = {};
    }

private:
    bool occlusionCulling_;
    float gamma_;
};

void Build(int size) {
    const int start = Sys::Milliseconds();
    const CubeProbeMap cubeProbeMap = R_PlaceCubeProbes(*trWorld.world, trWorld.cubeProbeGrid.spacing);
    const glm::uvec3 cells = trWorld.cubeProbeGrid.size;
    Log::Notice("Using cube probe grid size: %u %u %u", cells.x, cells.y, cells.z);
    R_FillCubeProbeGrid(cubeProbeMap);

    Log::Notice("...pre-rendering %d cubemaps", trWorld.cubeProbes.size());
    {
        const PlainSettings plain;
        RenderProbes(size);
    }
    glConfig2.cubeProbesBuilt = true;
    Log::Notice("Cubemap probes pre-rendering time of %d cubes = %5.2f seconds", trWorld.cubeProbes.size(),
                (Sys::Milliseconds() - start) * 0.001);
}

} // namespace

void R_BuildCubeMaps() {
    if (!trWorld.world)
        return;
    if (!glConfig2.reflectionMapping) {
        Log::Notice("Unable to build reflection cubemaps due to incorrect graphics settings");
        return;
    }
    const int wanted = r_cubeProbeSize.Get();
    if (wanted > glConfig2.maxCubeMapTextureSize) {
        Log::Warn("Cube probe size exceeds max cubemap texture size (%i/%i)", wanted, glConfig2.maxCubeMapTextureSize);
        return;
    }
    // Faces are drawn into the window's buffers and read back from there, so none can be larger than the window.
    const int size = std::min({wanted, glConfig.windowWidth, glConfig.windowHeight});
    if (size < wanted) {
        Log::Warn("Cube probe size exceeds the window (%i/%ix%i), using %i", wanted, glConfig.windowWidth,
                  glConfig.windowHeight, size);
    }

    // The back end reads the probes while it draws.
    GLimp_AwaitRenderThread();
    R_ResetCubeProbes();
    const std::string folder = CacheFolder();
    const bool cached = r_autoBuildCubeMaps.Get() == AUTO_BUILD_CACHED;
    if (cached && LoadCache(folder, size)) {
        glConfig2.cubeProbesBuilt = true;
        return;
    }
    Build(size);
    if (cached)
        SaveCache(folder, size);
}
