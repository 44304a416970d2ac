#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

/// The first chunk id of every RoQ file; met again inside a stream, it ends the video.
inline constexpr uint16_t ROQ_SIGNATURE = 0x1084;
inline constexpr size_t ROQ_CHUNK_HEADER = 8;
inline constexpr uint32_t ROQ_MAX_CHUNK_SIZE = 65536;
inline constexpr int ROQ_MAX_DIMENSION = 4096;

/// A decoding error; its message is the text that the player is shown.
class BadROQException : public std::runtime_error {
public:
    explicit BadROQException(std::string_view message) : std::runtime_error(std::string(message)) {}
};

enum roqState_t : int32_t {
    ROQ_STOPPED = 0, ///< An error, disabled, or no file.
    ROQ_PLAYING = 1,
    ROQ_ENDED = 2, ///< The stream is done; the player starts it again.
};

/// What one call of RoQInterrupt went through, for the caller's log.
enum class roqChunk_t { DIMENSIONS, CODEBOOK, FRAME, SKIPPED, SOUND, END };

/// One video, with all of its buffers. A pixel is the word red | green << 8 | blue << 16 | 255 << 24.
struct roqVideo_t {
    int32_t state = ROQ_STOPPED;
    /// With the folder "video/" and the extension ".roq".
    std::string name;
    Bytes fileData;
    size_t filePos = 0;
    /// 0 until the first dimensions chunk.
    int32_t width = 0;
    int32_t height = 0;
    /// Bytes of a frame row.
    int32_t stride = 0;
    /// For each 16x16 macroblock in raster order: for each of its 8x8 blocks, the block's own offset and those of its
    /// four 4x4 quarters, all in bytes.
    std::vector<uint32_t> blockOffsets;
    /// A frame was completed since the player last uploaded one.
    bool newFrame = false;
    /// Milliseconds of scene time at which playback (re)started.
    int32_t startTime = 0;
    /// -1 until the dimensions chunk, then the number of frames decoded.
    int32_t frameCount = 0;
    /// RGBA rows of the last completed frame.
    std::vector<uint8_t> currentFrame;
    /// The frame being decoded, which starts as the frame before the last.
    std::vector<uint8_t> nextFrame;
    std::array<int32_t, 256> motionOffsets{};
    std::array<uint32_t, 256 * 4> cells2{};
    std::array<uint32_t, 256 * 16> cells4{};
    /// The 4x4 cells with every pixel doubled across and down.
    std::array<uint32_t, 256 * 64> cells8{};
};

using RoQTable = std::array<int32_t, 256>;
extern RoQTable ROQ_YY_tab, ROQ_UB_tab, ROQ_VR_tab, ROQ_UG_tab, ROQ_VG_tab;

/// Fills the colour tables, in 1/64 steps.
void RoQInitTables();

uint32_t yuv_to_rgb24(uint8_t y, uint8_t u, uint8_t v);

/// The next n bytes of the file. Throws "file truncated".
ByteSpan Read(roqVideo_t& video, size_t n);

/// Reads the 8-byte file header at the read position and returns its frame rate. Throws on a file of another kind.
int RoQReadHeader(roqVideo_t& video);

/// Told of the size that a dimensions chunk gives, before the size is checked, so that a log shows what was refused.
inline void (*RoQDimensionsRead)(const roqVideo_t& video, int width, int height) = nullptr;

/// Decodes the next chunk of a playing video. Throws BadROQException, leaving the record as it was at the error.
roqChunk_t RoQInterrupt(roqVideo_t& video);

/// Rewinds an ended video to its header, clears its codebooks and frames, and sets it playing with no frame decoded.
/// The sizes stay. Throws as RoQReadHeader.
void RoQRestart(roqVideo_t& video);
