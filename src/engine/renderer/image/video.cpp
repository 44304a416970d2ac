#include "engine/renderer/image/video.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "common/saturate.h"
#include "common/text.h"
#include "engine/filesystem/pak_path.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"

Cvar::Cvar<bool> r_video_enabled("r_video_enabled", "allow video playback on in-game surfaces", Cvar::NONE, true);
Cvar::Cvar<int> r_video_maxFrameSkip("r_video_maxFrameSkip", "max frames not renderered before pausing a video",
                                     Cvar::NONE, 30);
Log::Logger videoLog("renderer.video");

std::vector<std::unique_ptr<roqVideo_t>> cinTable;

namespace {

constexpr double FRAMES_PER_MILLISECOND = 0.03;
constexpr double MILLISECONDS_PER_FRAME = 33.333332;

/// Stops a video for good; its surfaces show the default image. It keeps its name, and with it its slot: asking for
/// it again gives the same handle, not another of the few that a level has.
void Stop(roqVideo_t& video) {
    videoLog.Verbose("stopping video %s due to error", video.name);
    video.state = ROQ_STOPPED;
    // A stopped video never plays again; the name and the slot stay, so that it is found rather than loaded again.
    video.fileData = Bytes();
    video.currentFrame = std::vector<uint8_t>();
    video.nextFrame = std::vector<uint8_t>();
}

void Open(roqVideo_t& video) {
    std::error_code error;
    std::string file = FS::PakPath::ReadFile(video.name, error);
    if (error) {
        videoLog.Warn("couldn't open video %s: %s", video.name, error.message());
        videoLog.Verbose("stopping video %s due to error", video.name);
        return;
    }
    video.fileData = ToBytes(file);
    video.filePos = 0;
    try {
        const int rate = RoQReadHeader(video);
        if (rate != 0 && rate != 30)
            videoLog.Warn("%s: FPS must be 30", video.name);
    } catch (const BadROQException& e) {
        videoLog.Warn("couldn't load video %s: %s", video.name, e.what());
        videoLog.Verbose("stopping video %s due to error", video.name);
        video.fileData = Bytes();
        video.state = ROQ_STOPPED;
        return;
    }
    video.startTime = R_VideoClock ? R_VideoClock() : 0;
    video.frameCount = -1;
    video.state = ROQ_PLAYING;
    videoLog.Verbose("roq video '%s' started", video.name);
    videoLog.Verbose("successfully opened video %s", video.name);
}

void LogDimensions(const roqVideo_t& video, int width, int height) {
    videoLog.Verbose("%s dimensions: height %s width %s", video.name, height, width);
}

/// One chunk, with what it has to say.
void Interrupt(roqVideo_t& video) {
    if (RoQInterrupt(video) == roqChunk_t::SOUND)
        videoLog.Notice("sound not allowed in in-game video");
}

/// Gives the video's texture its latest frame: the whole texture when the size changes, else only a new frame.
void Upload(int unit, int handle) {
    roqVideo_t& video = *cinTable[handle];
    GL_SelectTexture(unit);
    if (video.width == 0 || video.height == 0 || video.currentFrame.size() != size_t(video.width) * video.height * 4)
        Sys::Drop("CIN_UploadCinematic called with video in bad state");

    image_t& image = *trImages.cinematicImage[handle];
    GL_BindStorage(image);
    if (image.width != video.width || image.height != video.height) {
        GL_RenewTexture(image, false);
        image.width = image.gpuWidth = video.width;
        image.height = image.gpuHeight = video.height;
        image.glInternalFormat = GL_RGB8;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, video.width, video.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     video.currentFrame.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        constexpr float black[] = {0, 0, 0, 1};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, black);
    } else if (video.newFrame) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, video.width, video.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        video.currentFrame.data());
    }
    video.newFrame = false;
    GL_CheckErrors();
}

} // namespace

int R_RegisterVideo(std::string_view name) {
    auto known = std::ranges::find_if(cinTable, [&](const auto& video) { return Str::IsIEqual(video->name, name); });
    if (known != cinTable.end())
        return static_cast<int>(known - cinTable.begin());
    if (cinTable.size() == MAX_IN_GAME_VIDEOS) {
        videoLog.Warn("exceeded limit of %d videos in level", MAX_IN_GAME_VIDEOS);
        return -1;
    }
    if (cinTable.empty()) {
        RoQInitTables();
        RoQDimensionsRead = LogDimensions;
        // The render thread may be reading entries while a new one is added, so they never move.
        cinTable.reserve(MAX_IN_GAME_VIDEOS);
    }

    roqVideo_t& video = *cinTable.emplace_back(std::make_unique<roqVideo_t>());
    video.name = name;
    if (r_video_enabled.Get())
        Open(video);
    return static_cast<int>(cinTable.size() - 1);
}

void R_ShutdownVideos() {
    while (!cinTable.empty())
        cinTable.pop_back();
}

bool R_AdvanceVideo(roqVideo_t& video, int time) {
    int64_t target = SaturateCast<int32_t>((double(time) - video.startTime) * FRAMES_PER_MILLISECOND);
    if (std::abs(target - video.frameCount) > r_video_maxFrameSkip.Get()) {
        videoLog.Debug("unpaused video %s", video.name);
        target = video.frameCount + 1;
        video.startTime = SaturateCast<int32_t>(time - std::trunc(double(target) * MILLISECONDS_PER_FRAME));
    }

    try {
        while (video.state == ROQ_PLAYING && video.frameCount < std::max<int64_t>(target, 1))
            Interrupt(video);
    } catch (const BadROQException& e) {
        videoLog.Warn("error during ROQ video playback of %s: %s", video.name, e.what());
        Stop(video);
        return false;
    }
    if (video.state == ROQ_ENDED && video.frameCount < 1) {
        videoLog.Warn("video %s has no frames", video.name);
        Stop(video);
        return false;
    }
    return video.state != ROQ_STOPPED;
}

void R_RestartVideo(roqVideo_t& video, int time) {
    videoLog.Debug("restarting video %s", video.name);
    try {
        RoQRestart(video);
        video.startTime = time;
    } catch (const BadROQException& e) {
        videoLog.Warn("error during ROQ video playback of %s: %s", video.name, e.what());
        Stop(video);
    }
}

uint64_t R_BindVideo(int unit, int handle, int time) {
    // A stage's handle was made with its entry, which lasts as long as the stage.
    roqVideo_t* video = handle >= 0 ? cinTable[handle].get() : nullptr;
    if (!video || !r_video_enabled.Get() || video->state <= ROQ_STOPPED || !R_AdvanceVideo(*video, time))
        return GL_BindToTMU(unit, trImages.defaultImage);

    // The last frame of a video is shown before it starts again, so that even a video of one frame is seen.
    Upload(unit, handle);
    if (video->state == ROQ_ENDED)
        R_RestartVideo(*video, time);
    // The upload bound the texture itself; for drawing it is bound as any image is, which r_nobind replaces.
    GL_Bind(trImages.cinematicImage[handle]);
    return GL_BindToTMU(unit, trImages.cinematicImage[handle]);
}
