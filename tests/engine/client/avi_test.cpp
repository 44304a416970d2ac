/*
 * Records videos through CL_OpenAVIForWriting, CL_WriteAVIVideoFrame and CL_CloseAVI and checks
 * the files byte by byte, with ffprobe and through the log. The picture size comes from
 * cls.glconfig and the rate and codec from cvars, so the tests set those first, then open, write
 * frames and close. They read a file only after the close, when its sizes and index are complete.
 * Other cases cover the change to a second file near 2 GiB, frames from the render thread, and
 * writes that fail.
 */
#include "engine/client/avi.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>
#include <thread>

#include "common/errors.h"
#include "common/text.h"
#include "engine/client/cls.h"
#include "engine/core/legacy_cvar.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"
#include "support/renderer/renderer_host.h"

namespace {

using testing::HasSubstr;

class Avi : public testing::Test {
protected:
    Avi() {
        cls.glconfig.windowWidth = 320;
        cls.glconfig.windowHeight = 240;
        Cvar_Set("cl_aviFrameRate", "25");
        Cvar_Set("cl_aviMotionJpeg", "1");
    }
    ~Avi() override {
        // Ends a recording that a failed ASSERT left open. This body runs before the members are
        // destroyed, so the home path still exists while the file is finished.
        CL_CloseAVI();
        cls.glconfig = {};
    }

    uint32_t At(std::string_view file, size_t offset) const {
        return ByteReader(AsBytes(file)).Seek(offset).Read<uint32_t>();
    }
    static std::string Id(std::string_view file, size_t offset) { return std::string(file.substr(offset, 4)); }

    /// What ffprobe finds in the video stream of a file of the home path.
    std::string Probe(std::string_view name) const {
        // With -count_frames ffprobe decodes the stream to count, so nb_read_frames does not
        // merely repeat the header. The path is in single quotes for the shell and must hold no
        // apostrophe.
        return Testing::Shell(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" +
            files.Home().Path(name) + "'");
    }

    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

TEST_F(Avi, HeaderChunksAndIndexFollowTheFrames) {
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/three.avi"));
    EXPECT_TRUE(CL_VideoRecording());
    // A second start changes nothing.
    EXPECT_FALSE(CL_OpenAVIForWriting("videos/other.avi"));
    for (size_t size : {1000, 1001, 999})
        CL_WriteAVIVideoFrame(Bytes(size, std::byte{7}));
    CL_CloseAVI();
    EXPECT_FALSE(CL_VideoRecording());
    EXPECT_TRUE(log.Contains("Wrote 3:0 frames to videos/three.avi"));
    EXPECT_FALSE(files.Home().Exists("videos/three.avi.index.dat"));
    EXPECT_FALSE(files.Home().Exists("videos/other.avi"));

    const std::string file = files.Home().Read("videos/three.avi");
    // 224 bytes of header, chunks of 8 + 1000, 8 + 1001 + 1 and 8 + 999 + 1 bytes, and an index of
    // 8 + 3 * 16: 224 + 1008 + 1010 + 1008 + 56 = 3306.
    ASSERT_EQ(file.size(), 3306u);
    EXPECT_EQ(Id(file, 0) + Id(file, 8) + Id(file, 12) + Id(file, 88) + Id(file, 212) + Id(file, 220),
              "RIFFAVI LISTLISTLISTmovi");
    // Several values depend on the frames and are known only at the end: the RIFF size is 3306 - 8
    // = 3298, the movi list spans 3250 - 220 = 3030 bytes, and the largest frame of 1001 bytes
    // times 25 per second gives 25025. One frame lasts 1000000 / 25 = 40000 microseconds. The
    // picture size under Motion JPEG is 320 * 240 = 76800, without the factor 3 of raw frames.
    const struct {
        size_t offset;
        uint32_t value;
    } fields[] = {
        {4, 3298},
        {16, 192},
        {28, 56},
        {32, 40000},
        {36, 25025},
        {44, 0x110},
        {48, 3},
        {56, 1},
        {60, 1001},
        {64, 320},
        {68, 240},
        {92, 116},
        {104, 56},
        {128, 1},
        {132, 25},
        {140, 3},
        {144, 1001},
        {148, ~0u},
        {160, 320 | 240 << 16},
        {168, 40},
        {172, 40},
        {180, 240},
        {184, 0x180001},
        {192, 76800},
        {216, 3030},
        {3254, 48},
    };
    for (const auto& field : fields)
        EXPECT_EQ(At(file, field.offset), field.value) << "at " << field.offset;
    EXPECT_EQ(Id(file, 112) + Id(file, 188), "MJPGMJPG");

    // Index offsets count from the movi tag at 220, not from the start of the file: 224 - 220 = 4,
    // 1232 - 220 = 1012, 2242 - 220 = 2022. The sizes leave out the padding byte, so a reader
    // rounds odd ones up to find the next chunk.
    const size_t chunks[] = {224, 1232, 2242}, offsets[] = {4, 1012, 2022}, sizes[] = {1000, 1001, 999};
    EXPECT_EQ(Id(file, 3250), "idx1");
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(Id(file, chunks[i]), "00dc");
        EXPECT_EQ(At(file, chunks[i] + 4), sizes[i]);
        const size_t entry = 3258 + 16 * i;
        EXPECT_EQ(Id(file, entry), "00dc");
        EXPECT_EQ(At(file, entry + 4), 0x10u);
        EXPECT_EQ(At(file, entry + 8), offsets[i]);
        EXPECT_EQ(At(file, entry + 12), sizes[i]);
    }
    // The odd frame is padded.
    EXPECT_EQ(file[1232 + 8 + 1001], '\0');
}

TEST_F(Avi, ARecordingWithoutFramesHasAnEmptyIndex) {
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/empty.avi"));
    CL_CloseAVI();
    const std::string file = files.Home().Read("videos/empty.avi");
    // The 224 bytes of header and the 8 bytes that start the idx1 chunk. The movi list then counts
    // just its own 4-byte tag, and the RIFF size is 232 - 8 = 224.
    ASSERT_EQ(file.size(), 232u);
    EXPECT_EQ(Id(file, 224), "idx1");
    EXPECT_EQ(At(file, 228), 0u);
    EXPECT_EQ(At(file, 216), 4u);
    EXPECT_EQ(At(file, 4), 224u);
}

TEST_F(Avi, StartsOnlyWithAFrameRateAndAFile) {
    Cvar_Set("cl_aviFrameRate", "0");
    EXPECT_FALSE(CL_OpenAVIForWriting("videos/none.avi"));
    EXPECT_TRUE(log.Contains("cl_aviFrameRate must be ≥ 1"));
    Cvar_Set("cl_aviFrameRate", "30");
    EXPECT_FALSE(CL_OpenAVIForWriting("videos/a b.avi"));
    EXPECT_TRUE(log.Contains("couldn't open videos/a b.avi."));
    EXPECT_FALSE(CL_VideoRecording());
    // Nothing to close, and no frame goes anywhere.
    CL_WriteAVIVideoFrame(Bytes(10));
    CL_CloseAVI();
    EXPECT_FALSE(log.Contains("Wrote"));

    ASSERT_TRUE(CL_OpenAVIForWriting("videos/thirty.avi"));
    CL_CloseAVI();
    EXPECT_EQ(At(files.Home().Read("videos/thirty.avi"), 32), 33333u);
}

TEST_F(Avi, FfprobeCountsTheFramesOfBothCodecs) {
    const std::string jpeg = files.Home().Path("frame.jpg");
    Testing::Shell("ffmpeg -v error -f lavfi -i color=red:s=64x48 -frames:v 1 -y '" + jpeg + "'");
    const std::string picture = files.Home().Read("frame.jpg");
    ASSERT_FALSE(picture.empty());
    cls.glconfig.windowWidth = 64;
    cls.glconfig.windowHeight = 48;

    ASSERT_TRUE(CL_OpenAVIForWriting("videos/jpeg.avi"));
    for (int i = 0; i < 4; i++)
        CL_WriteAVIVideoFrame(AsBytes(picture));
    CL_CloseAVI();
    EXPECT_EQ(Probe("videos/jpeg.avi"), "codec_name=mjpeg\nwidth=64\nheight=48\nnb_read_frames=4\n");

    Cvar_Set("cl_aviMotionJpeg", "0");
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/raw.avi"));
    // Rows of 64 * 3 = 192 bytes are a multiple of 4, so raw frames of this width need no row
    // padding.
    for (int i = 0; i < 5; i++)
        CL_WriteAVIVideoFrame(Bytes(64 * 3 * 48, std::byte(i * 40)));
    CL_CloseAVI();
    EXPECT_EQ(Probe("videos/raw.avi"), "codec_name=rawvideo\nwidth=64\nheight=48\nnb_read_frames=5\n");
}

TEST_F(Avi, UncompressedFramesOfAFullWindow) {
    cls.glconfig.windowWidth = 1280;
    cls.glconfig.windowHeight = 720;
    Cvar_Set("cl_aviMotionJpeg", "0");
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/raw.avi"));
    CL_WriteAVIVideoFrame(Bytes(1280 * 720 * 3));
    CL_CloseAVI();
    const std::string file = files.Home().Read("videos/raw.avi");
    EXPECT_EQ(At(file, 192), 2764800u);
    EXPECT_EQ(At(file, 228), 2764800u);
    EXPECT_EQ(At(file, 112), 0u);
    EXPECT_EQ(At(file, 188), 0u);
}

TEST_F(Avi, AFrameThatWouldReachTwoGibibytesStartsTheNextFile) {
    // Uncompressed 4096 x 4096 frames of 48 MiB: 42 fit below 2 GiB with their chunks and index.
    constexpr int SIDE = 4096, FITTING = 42;
    cls.glconfig.windowWidth = cls.glconfig.windowHeight = SIDE;
    Cvar_Set("cl_aviMotionJpeg", "0");
    const std::string name = "videos/" + std::string(59, 'n') + ".avi";
    ASSERT_EQ(name.size(), 70u);

    ASSERT_TRUE(CL_OpenAVIForWriting(name));
    const Bytes frame(size_t{SIDE} * SIDE * 3, std::byte{1});
    // Of these 45 frames 42 fill the first file, the 43rd triggers the change and is dropped, and
    // the last two land in the second file, whose name is the first with an underscore added.
    for (int i = 0; i < FITTING + 3; i++)
        CL_WriteAVIVideoFrame(frame);
    EXPECT_TRUE(log.Contains(Str::Format("Wrote %d:0 frames to %s", FITTING, name)));
    EXPECT_FALSE(files.Home().Exists(name + ".index.dat"));
    CL_CloseAVI();
    // The frame that did not fit is lost.
    EXPECT_TRUE(log.Contains(Str::Format("Wrote 2:0 frames to %s_", name)));

    EXPECT_THAT(Probe(name), HasSubstr(Str::Format("nb_read_frames=%d", FITTING)));
    EXPECT_THAT(Probe(name + "_"), HasSubstr("nb_read_frames=2"));
    // Reads 8 bytes, since the whole file is close to 2 GiB. od prints them as two unsigned 32-bit
    // numbers, the second being the RIFF size: 42 frames with 8 bytes of chunk header and 16 of
    // index each, the 224-byte header and 8 bytes of idx1 header, less the 8 that RIFF does not
    // count.
    const std::string head = Testing::Shell("head -c 8 '" + files.Home().Path(name) + "' | od -An -tu4");
    EXPECT_THAT(head, HasSubstr(std::to_string(42 * (frame.size() + 8 + 16) + 224 + 8 - 8)));
}

// The frames come from the thread that draws, and closing waits for those that it was given.
TEST(AviThread, FramesOfTheRenderThreadAllReachTheFile) {
    const refimport_t imports = {.CL_VideoRecording = CL_VideoRecording,
                                 .CL_WriteAVIVideoFrame = CL_WriteAVIVideoFrame};
    Testing::RendererHost host({.settings = {{"r_smp", "1"}}, .imports = &imports});
    cls.glconfig.windowWidth = Testing::RendererHost::WIDTH;
    cls.glconfig.windowHeight = Testing::RendererHost::HEIGHT;
    Cvar_Set("cl_aviMotionJpeg", "1");
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/drawn.avi"));
    constexpr int FRAMES = 6;
    for (int i = 0; i < FRAMES; i++) {
        host.re.BeginFrame();
        host.re.TakeVideoFrame(cls.glconfig.windowWidth, cls.glconfig.windowHeight, true);
        host.re.EndFrame(nullptr, nullptr);
    }
    CL_CloseAVI();
    EXPECT_TRUE(host.Log().Contains(Str::Format("Wrote %d:0 frames to videos/drawn.avi", FRAMES)));
    const std::string path = host.files.Home().Path("videos/drawn.avi");
    EXPECT_THAT(Testing::Shell("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of "
                               "default=nw=1 '" +
                               path + "'"),
                HasSubstr(Str::Format("codec_name=mjpeg\nnb_read_frames=%d", FRAMES)));
    cls.glconfig = {};
}

} // namespace

namespace {

/// Files of this process can grow no further than `bytes` while it lives; a write past that fails instead of
/// raising SIGXFSZ.
class FileSizeLimit {
public:
    // Lowers just the soft limit and keeps the hard one, so an unprivileged process can raise it
    // again. SIGXFSZ is ignored before the limit takes effect, because its default action ends the
    // process. Both settings are process-wide and so reach writes from other threads.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit first, so that the limit is never in force with the previous handler back in
    // place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit old_{};
    void (*previousHandler_)(int) = nullptr;
};

// Returns the message of the drop that `step` raises, or an empty string when it returns normally.
// Other exceptions pass through.
std::string DropOf(auto step) {
    try {
        step();
    } catch (const Sys::DropErr& drop) {
        return drop.message;
    }
    return "";
}

} // namespace

TEST_F(Avi, AFileThatCannotBeWrittenIsGivenUpAndDropsOnTheMainThread) {
    const Bytes big(2 << 20, std::byte{3});
    for (const bool fromDrawingThread : {false, true}) {
        ASSERT_TRUE(CL_OpenAVIForWriting("videos/full.avi"));
        {
            const FileSizeLimit limit(1 << 20);
            const auto write = [&] { CL_WriteAVIVideoFrame(big); };
            if (fromDrawingThread) {
                // An exception that left the thread's function would end the process, so the
                // failure must not be thrown there. It is kept for the main thread, where
                // CL_CaptureVideoFrame raises it once and afterwards returns its argument
                // unchanged.
                EXPECT_EQ(DropOf([&] { std::thread(write).join(); }), "");
                // The main thread's next frame drops, once.
                EXPECT_EQ(DropOf([] { CL_CaptureVideoFrame(10); }), "Failed to write avi file");
                EXPECT_EQ(CL_CaptureVideoFrame(10), 10);
            } else {
                EXPECT_EQ(DropOf(write), "Failed to write avi file");
            }
        }
        // The limit is lifted by now, so what keeps the close silent is the recorder's state and
        // not another failing write.
        EXPECT_FALSE(CL_VideoRecording()) << fromDrawingThread;
        // The close that follows the drop writes nothing more.
        CL_CloseAVI();
        EXPECT_FALSE(log.Contains("frames to videos/full.avi"));
    }
    // Nothing is left open: the next recording starts and finishes.
    ASSERT_TRUE(CL_OpenAVIForWriting("videos/full.avi"));
    CL_WriteAVIVideoFrame(big);
    CL_CloseAVI();
    EXPECT_TRUE(log.Contains("Wrote 1:0 frames to videos/full.avi"));
}
