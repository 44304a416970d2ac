#include "engine/client/avi.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "common/errors.h"
#include "engine/client/cls.h"
#include "engine/client/re.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/core/process.h"
#include "engine/filesystem/handles.h"
#include "engine/renderer/gl/render_thread.h"

cvar_t* const cl_aviFrameRate = Cvar_Get("cl_aviFrameRate", "25", Cvar::NONE);
cvar_t* const cl_aviMotionJpeg = Cvar_Get("cl_aviMotionJpeg", "1", Cvar::NONE);

namespace {

constexpr int HEADER_SIZE = 224;
/// Where the "movi" list begins, and the bytes of the header up to its identifier.
constexpr int MOVI_OFFSET = 212;
constexpr int HEADER_WITHOUT_MOVI_ID = 220;
constexpr int INDEX_ENTRY_SIZE = 16;
constexpr uint32_t AVIF_HASINDEX_INTERLEAVED = 0x110;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr int COPY_PIECE = 2048;
constexpr std::string_view INDEX_SUFFIX = ".index.dat";

/// The one recording. The thread that draws reads `recording` at any time and uses the rest while it writes a frame;
/// the main thread changes the rest only while no frame can be on its way.
struct AviFile {
    fileHandle_t file = 0;
    fileHandle_t indexFile = 0;
    std::string fileName;
    /// 64 bits, so that the test for the 2 GiB limit cannot overflow.
    int64_t fileSize = 0;
    int32_t moviSize = 0;
    int32_t indexCount = 0;
    int32_t frameRate = 0;
    int32_t framePeriod = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    int32_t maxFrameSize = 0;
    bool motionJpeg = false;
};

AviFile afd;
std::atomic<bool> recording = false;
/// Set when the thread that draws could not write a frame; the main thread drops for it.
std::atomic<bool> writeFailed = false;

/// A short write or a failed seek, which `Guarded` turns into the drop.
struct WriteFailure {};

void Write(fileHandle_t file, ByteSpan bytes) {
    if (FS_Write(bytes.data(), static_cast<int>(bytes.size()), file) != static_cast<int>(bytes.size()))
        throw WriteFailure{};
}

/// Writes the identifier and a size to be patched, and returns where the size is.
size_t BeginChunk(ByteWriter& out, std::string_view id) {
    out.Append(id);
    const size_t at = out.Size();
    out.Write(uint32_t{0});
    return at;
}

void EndChunk(ByteWriter& out, size_t at) {
    out.Patch(at, static_cast<uint32_t>(out.Size() - at - 4));
}

uint32_t FourCC(std::string_view id) {
    return static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 | static_cast<uint32_t>(id[2]) << 16 |
           static_cast<uint32_t>(id[3]) << 24;
}

void WriteMainHeader(ByteWriter& out) {
    const size_t avih = BeginChunk(out, "avih");
    out.Write(afd.framePeriod, afd.maxFrameSize * afd.frameRate, uint32_t{0}, AVIF_HASINDEX_INTERLEAVED, afd.frameCount,
              uint32_t{0}, uint32_t{1}, afd.maxFrameSize, afd.width, afd.height);
    out.Write(std::array<uint32_t, 4>{});
    EndChunk(out, avih);
}

void WriteStreamHeader(ByteWriter& out) {
    const uint32_t handler = afd.motionJpeg ? FourCC("MJPG") : 0;
    const size_t strh = BeginChunk(out, "strh");
    out.Append("vids");
    out.Write(handler, uint32_t{0}, uint16_t{0}, uint16_t{0}, uint32_t{0}, uint32_t{1}, afd.frameRate, uint32_t{0},
              afd.frameCount, afd.maxFrameSize, uint32_t{0xFFFFFFFF}, uint32_t{0});
    out.Write(uint16_t{0}, uint16_t{0}, static_cast<uint16_t>(afd.width), static_cast<uint16_t>(afd.height));
    EndChunk(out, strh);

    const size_t strf = BeginChunk(out, "strf");
    const uint32_t imageSize = static_cast<uint32_t>(afd.width) * afd.height * (afd.motionJpeg ? 1 : 3);
    out.Write(uint32_t{40}, afd.width, afd.height, uint16_t{1}, uint16_t{24}, handler, imageSize);
    out.Write(std::array<uint32_t, 4>{});
    EndChunk(out, strf);
}

void WriteIndexEntry(int32_t offset, int32_t size) {
    ByteWriter entry;
    entry.Append("00dc");
    entry.Write(AVIIF_KEYFRAME, offset, size);
    Write(afd.indexFile, entry.View());
    afd.indexCount++;
}

/// Opens both files with the settings in `afd`.
bool OpenFiles() {
    afd.file = FS_FOpenFileWrite_internal(afd.fileName, false);
    if (!afd.file) {
        Log::Warn("couldn't open %s.", afd.fileName);
        return false;
    }
    const std::string indexName = afd.fileName + std::string(INDEX_SUFFIX);
    afd.indexFile = FS_FOpenFileWrite_internal(indexName, false);
    if (!afd.indexFile) {
        Log::Warn("couldn't open %s.", indexName);
        FS_FCloseFile(std::exchange(afd.file, 0));
        return false;
    }
    Write(afd.file, CL_WriteAVIHeader());
    afd.fileSize = HEADER_SIZE;
    ByteWriter index;
    index.Append("idx1");
    index.Write(uint32_t{0});
    Write(afd.indexFile, index.View());
    afd.moviSize = 4;
    recording = true;
    return true;
}

/// Appends the index that the side file holds, and deletes it. False if it could not be read back.
bool AppendIndex() {
    const std::string indexName = afd.fileName + std::string(INDEX_SUFFIX);
    if (FS_Seek(afd.indexFile, 4, fsOrigin_t::START) != 0)
        throw WriteFailure{};
    Write(afd.indexFile, BytesOf(static_cast<uint32_t>(afd.indexCount * INDEX_ENTRY_SIZE)));
    FS_FCloseFile(std::exchange(afd.indexFile, 0));

    fileHandle_t index = 0;
    const int length = FS_SV_FOpenFileRead(indexName, &index);
    if (length <= 0 || !index) {
        FS_FCloseFile(index);
        return false;
    }
    std::array<std::byte, COPY_PIECE> piece;
    for (int done = 0; done < length;) {
        const int read = FS_Read(piece.data(), std::min(COPY_PIECE, length - done), index);
        if (read <= 0)
            break;
        Write(afd.file, std::span(piece).first(read));
        afd.fileSize += read;
        done += read;
    }
    FS_FCloseFile(index);
    FS_Delete(indexName);
    return true;
}

/// A file that cannot be written is given up without another write, so that the close that comes with the drop finds
/// nothing to do and no handle stays open.
void Abandon() {
    recording = false;
    FS_FCloseFile(std::exchange(afd.indexFile, 0));
    FS_FCloseFile(std::exchange(afd.file, 0));
}

/// Runs `step`, giving the recording up when a write fails. The thread that draws cannot drop the game: the main
/// thread does that at its next frame.
template <typename Step>
void Guarded(Step step) {
    try {
        step();
    } catch (const WriteFailure&) {
        Abandon();
        if (Sys::OnMainThread())
            Sys::Drop("Failed to write avi file");
        writeFailed = true;
    }
}

/// Finishes the file without waiting for anyone: the split runs on the thread that draws.
void CloseFiles() {
    recording = false;
    if (!AppendIndex()) {
        FS_FCloseFile(std::exchange(afd.file, 0));
        return;
    }
    Bytes header = CL_WriteAVIHeader();
    ByteWriter patch;
    patch.Append(header);
    patch.Patch(4, static_cast<uint32_t>(afd.fileSize - 8));
    patch.Patch(MOVI_OFFSET + 4, static_cast<uint32_t>(afd.moviSize));
    if (FS_Seek(afd.file, 0, fsOrigin_t::START) != 0)
        throw WriteFailure{};
    Write(afd.file, patch.View().first(HEADER_WITHOUT_MOVI_ID));
    FS_FCloseFile(std::exchange(afd.file, 0));
    Log::Notice("Wrote %d:%d frames to %s", afd.frameCount, 0, afd.fileName);
}

/// Goes on in a new file, "<name>_", with the same settings. It leaves those alone, since the main thread reads them.
void Split() {
    const std::string next = afd.fileName + "_";
    CloseFiles();
    afd.fileName = next;
    afd.fileSize = 0;
    afd.moviSize = afd.indexCount = afd.frameCount = afd.maxFrameSize = 0;
    OpenFiles();
}

} // namespace

Bytes CL_WriteAVIHeader() {
    ByteWriter out;
    out.Append("RIFF");
    out.Write(uint32_t{0});
    out.Append("AVI ");
    const size_t hdrl = BeginChunk(out, "LIST");
    out.Append("hdrl");
    WriteMainHeader(out);
    const size_t strl = BeginChunk(out, "LIST");
    out.Append("strl");
    WriteStreamHeader(out);
    EndChunk(out, strl);
    EndChunk(out, hdrl);
    out.Append("LIST");
    out.Write(uint32_t{0});
    out.Append("movi");
    return out.Finish();
}

bool CL_OpenAVIForWriting(std::string_view fileName) {
    if (recording)
        return false;
    afd = {};
    if (cl_aviFrameRate->intValue < 1) {
        Log::Warn("cl_aviFrameRate must be ≥ 1");
        return false;
    }
    afd.fileName = std::string(fileName);
    afd.frameRate = cl_aviFrameRate->intValue;
    afd.framePeriod = static_cast<int32_t>(1000000.0f / static_cast<float>(afd.frameRate));
    afd.width = cls.glconfig.windowWidth;
    afd.height = cls.glconfig.windowHeight;
    afd.motionJpeg = cl_aviMotionJpeg->intValue != 0;
    bool opened = false;
    Guarded([&] { opened = OpenFiles(); });
    return opened;
}

namespace {

void WriteFrame(ByteSpan frame) {
    const int64_t size = static_cast<int64_t>(frame.size());
    if (afd.fileSize + size + int64_t{INDEX_ENTRY_SIZE} * afd.indexCount + 14 > std::numeric_limits<int32_t>::max())
        return Split();

    const int32_t offset = static_cast<int32_t>(afd.fileSize - MOVI_OFFSET - 8);
    const int32_t padded = static_cast<int32_t>(size + (size & 1));
    ByteWriter head;
    head.Append("00dc");
    head.Write(static_cast<uint32_t>(size));
    Write(afd.file, head.View());
    Write(afd.file, frame);
    if (size & 1)
        Write(afd.file, BytesOf(uint8_t{0}));
    afd.fileSize += padded + 8;
    afd.moviSize += padded + 8;
    afd.frameCount++;
    afd.maxFrameSize = std::max(afd.maxFrameSize, static_cast<int32_t>(size));
    WriteIndexEntry(offset, static_cast<int32_t>(size));
}

} // namespace

void CL_WriteAVIVideoFrame(ByteSpan frame) {
    if (recording)
        Guarded([&] { WriteFrame(frame); });
}

void CL_CloseAVI() {
    if (!recording)
        return;
    // The thread that draws may be writing a frame that it was given.
    GLimp_AwaitRenderThread();
    Guarded(CloseFiles);
}

bool CL_VideoRecording() {
    return recording;
}

int CL_CaptureVideoFrame(int msec) {
    if (writeFailed.exchange(false))
        Sys::Drop("Failed to write avi file");
    if (!recording || msec == 0 || cl_aviFrameRate->intValue == 0 || cls.state != ConnectionState::ACTIVE)
        return msec;
    if (re.TakeVideoFrame)
        re.TakeVideoFrame(afd.width, afd.height, afd.motionJpeg);
    const float period = 1000.0f / static_cast<float>(cl_aviFrameRate->intValue) * com_timescale->floatValue;
    return std::max(1, static_cast<int>(std::ceil(period)));
}
