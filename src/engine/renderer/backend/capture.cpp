/*
 * Copies the finished picture out of the window and stores it as screenshots or as a video frame.
 * The commands only note what is wanted, and RB_TakeCaptures does the work later in the frame.
 * Each capture reads the window's pixels as packed RGB rows from the bottom up, encodes them, and
 * hands the bytes to the file system or the AVI writer. The requests wait in file-level variables
 * without a lock, so the commands and RB_TakeCaptures must not run at the same time.
 */
#include "engine/renderer/backend/capture.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/formats/image_writer.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/imports.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/saving.h"

namespace {

constexpr int RGB_BYTES = 3;
constexpr int JPEG_QUALITY = 90;

// Several may wait for one frame, and each is taken.
std::vector<ScreenshotCommand> pendingScreenshots;
// Only one is kept: a later request in the same frame replaces the earlier.
std::optional<VideoFrameCommand> pendingVideoFrame;

Bytes ReadWindow(int width, int height) {
    R_BindNullFBO();
    // The read buffer is a setting of the bound framebuffer, so the window must be bound first.
    // Reading follows the buffer that was drawn to, front or back.
    glReadBuffer(glState.drawBuffer);
    return RB_ReadPixels(GL_RGB, RGB_BYTES, width, height);
}

/// Appends the rows from the bottom up, in the order blue, green, red, each padded to a multiple of `alignment`.
void AppendBgrRows(Bytes& out, const FramePixels& frame, size_t alignment) {
    const size_t rowBytes = size_t{RGB_BYTES} * frame.width;
    // Rounds up to the alignment: 5 pixels are 15 bytes, which become (15 + 3) / 4 * 4 = 16 for an
    // alignment of 4 and stay 15 for 1.
    const size_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    // What the caller has already written, such as a file header, stays in front.
    const size_t start = out.size();
    out.resize(start + stride * frame.height);
    for (int y = 0; y < frame.height; y++) {
        const std::byte* from = frame.rgb.data() + y * rowBytes;
        std::byte* to = out.data() + start + y * stride;
        for (size_t i = 0; i < rowBytes; i += RGB_BYTES)
            std::reverse_copy(from + i, from + i + RGB_BYTES, to + i);
    }
}

Bytes EncodeTGA(const FramePixels& frame) {
    constexpr uint8_t TRUE_COLOR = 2;
    const auto low = [](int value) { return static_cast<uint8_t>(value); };
    const auto high = [](int value) { return static_cast<uint8_t>(value >> 8); };
    // Sizes are stored low byte first in 16 bits: a width of 1920 becomes 128 and 7, as 7 * 256 +
    // 128 is 1920. The last byte, zero, puts the origin at the lower left, which matches rows that
    // run from the bottom up.
    const uint8_t header[18] = {0,
                                0,
                                TRUE_COLOR,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                low(frame.width),
                                high(frame.width),
                                low(frame.height),
                                high(frame.height),
                                8 * RGB_BYTES,
                                0};

    const ByteSpan headerBytes = std::as_bytes(std::span(header));
    Bytes file(headerBytes.begin(), headerBytes.end());
    // TGA rows have no padding, hence an alignment of 1.
    AppendBgrRows(file, frame, 1);
    return file;
}

/// Null, with a warning, when the encoder fails for another reason than room.
std::optional<Bytes> EncodeJPG(const FramePixels& frame) {
    // Headers, and whole blocks of noise, can make the stream of a tiny window longer than its pixels; no stream is
    // longer than twice them with the room of one block row and column.
    constexpr size_t HEADER_ROOM = 2048;
    constexpr size_t BLOCK_SIDE = 16;
    const size_t pixelBytes = size_t{RGB_BYTES} * frame.width * frame.height;
    const size_t most = HEADER_ROOM + 2 * RGB_BYTES * (frame.width + BLOCK_SIDE) * (frame.height + BLOCK_SIDE);
    // A first guess that is usually enough. A window of 100 by 100 starts with 2048 + 30000 =
    // 32048 bytes and may go on to 64096 and then to the limit of 82784.
    Bytes stream(HEADER_ROOM + pixelBytes);
    for (;;) {
        Result<size_t> length = SaveJPGToBuffer(frame, JPEG_QUALITY, stream);
        if (length) {
            stream.resize(*length);
            return stream;
        }
        // Any failure is taken for a lack of room until the buffer has reached the limit; only
        // then is the encoder's message logged.
        if (stream.size() >= most) {
            Log::Warn("%s", length.Error().message);
            return std::nullopt;
        }
        stream.resize(std::min(2 * stream.size(), most));
    }
}

bool Save(const ScreenshotCommand& shot, const FramePixels& frame) {
    if (shot.format == ssFormat_t::PNG)
        return SavePNG(shot.fileName, frame.rgb, frame.width, frame.height);
    if (shot.format == ssFormat_t::TGA)
        return FS_WriteFile(shot.fileName, EncodeTGA(frame));
    // Formats other than PNG and TGA end up here. A failed encoding writes no file.
    const std::optional<Bytes> stream = EncodeJPG(frame);
    return stream && FS_WriteFile(shot.fileName, *stream);
}

void TakeScreenshot(const ScreenshotCommand& shot) {
    const Bytes pixels = ReadWindow(glConfig.windowWidth, glConfig.windowHeight);
    if (Save(shot, {pixels, glConfig.windowWidth, glConfig.windowHeight}))
        Log::defaultLogger.WithoutSuppression().Notice("Wrote %s", shot.fileName);
}

void TakeVideoFrame(const VideoFrameCommand& request) {
    constexpr size_t AVI_ROW_ALIGNMENT = 4;

    const Bytes pixels = ReadWindow(request.width, request.height);
    const FramePixels frame{pixels, request.width, request.height};
    // The raw case starts with an empty buffer rather than with no value, so only a failed JPEG
    // leaves nothing to write, and that frame is skipped.
    std::optional<Bytes> encoded = request.motionJpeg ? EncodeJPG(frame) : Bytes();
    if (!request.motionJpeg)
        AppendBgrRows(*encoded, frame, AVI_ROW_ALIGNMENT);
    if (encoded)
        ri.CL_WriteAVIVideoFrame(*encoded);
}

} // namespace

Bytes RB_ReadPixels(GLenum format, int bytesPerPixel, int width, int height) {
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Widened before multiplying, so that the product is not computed in int.
    Bytes pixels(static_cast<size_t>(width) * height * bytesPerPixel);

    // With a larger alignment GL would pad the rows and write past the buffer: at 4, a row of 5
    // RGB pixels takes 16 bytes, not 15. The old value is put back for other readers.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return pixels;
}

void RB_Execute(const ScreenshotCommand& command) {
    pendingScreenshots.push_back(command);
}

void RB_Execute(const VideoFrameCommand& command) {
    pendingVideoFrame = command;
}

void RB_TakeCaptures() {
    // The list is emptied before the first shot is taken, so each request is tried once, even if
    // saving fails.
    for (const ScreenshotCommand& shot : std::exchange(pendingScreenshots, {}))
        TakeScreenshot(shot);
    // The request is used up even when no video is being recorded, so it cannot slip into a later
    // recording.
    if (const auto request = std::exchange(pendingVideoFrame, std::nullopt); request && ri.CL_VideoRecording())
        TakeVideoFrame(*request);
}
