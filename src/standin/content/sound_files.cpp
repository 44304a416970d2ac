/*
 * Encodes a Sound into a whole file in memory, as WAV, Ogg Vorbis or Ogg Opus. WAV goes straight
 * into a ByteWriter, while the two compressed formats pass their packets through OggWriter, which
 * lets libogg cut them into pages. Their headers go in first and end their page, then comes the
 * audio, and Finish flushes what still waits. Both encoders take pieces of a fixed size, and each
 * format marks in its own way where the sound really ends.
 */
#include "standin/content/sound_files.h"

#include <algorithm>

#include <opus.h>
#include <vorbis/vorbisenc.h>

#include "common/saturate.h"
#include "common/scope_exit.h"

namespace Content {
namespace {

/// Gathers packets into the pages of one Ogg stream.
class OggWriter {
public:
    OggWriter() { ogg_stream_init(&stream_, 1); }
    OggWriter(const OggWriter&) = delete;
    ~OggWriter() { ogg_stream_clear(&stream_); }

    void Add(ogg_packet& packet) { ogg_stream_packetin(&stream_, &packet); }

    void Add(ByteSpan bytes, int64_t position = 0, bool last = false) {
        // libogg copies the payload into the stream, so `bytes` need not outlive the call. The
        // const_cast is there because ogg_packet has no const pointer.
        ogg_packet packet{.packet = reinterpret_cast<unsigned char*>(const_cast<std::byte*>(bytes.data())),
                          .bytes = std::ssize(bytes),
                          .e_o_s = last,
                          .granulepos = position};
        Add(packet);
    }

    /// What is added next begins a new page.
    void EndPage() {
        // One flush gives at most one page, so this runs until nothing waits. libogg puts the
        // first packet of a stream on a page of its own, as both formats demand of their first
        // header, so that needs no extra call.
        for (ogg_page page; ogg_stream_flush(&stream_, &page);) {
            file_.WriteArray(std::span(page.header, page.header_len));
            file_.WriteArray(std::span(page.body, page.body_len));
        }
    }

    Bytes Finish() {
        EndPage();
        return file_.Finish();
    }

private:
    ogg_stream_state stream_;
    ByteWriter file_;
};

void AddVorbisHeaders(OggWriter& ogg, vorbis_dsp_state& encoder) {
    vorbis_comment comment{};
    ogg_packet headers[3];
    vorbis_analysis_headerout(&encoder, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers)
        ogg.Add(header);
    ogg.EndPage();
}

void AddOpusHeaders(OggWriter& ogg, int channels, int delay) {
    ByteWriter head;
    head.Append("OpusHead");
    constexpr uint8_t VERSION = 1, MONO_OR_STEREO = 0;
    constexpr int16_t GAIN = 0;
    head.Write(VERSION, static_cast<uint8_t>(channels), static_cast<uint16_t>(delay), Sound::RATE, GAIN,
               MONO_OR_STEREO);
    ogg.Add(head.View());

    // No vendor and no comments: two lengths of zero.
    ByteWriter tags;
    tags.WriteText("OpusTags", 16);
    ogg.Add(tags.View());
    ogg.EndPage();
}

} // namespace

Bytes WriteWav(const Sound& sound) {
    constexpr uint16_t PCM = 1, BITS = 16;
    constexpr uint32_t FORMAT_SIZE = 16;
    auto frameSize = static_cast<uint16_t>(sound.channels * sizeof(int16_t));
    auto dataSize = static_cast<uint32_t>(sound.Frames() * frameSize);

    ByteWriter file;
    file.Append("RIFF....WAVEfmt ");
    file.Write(FORMAT_SIZE, PCM, static_cast<uint16_t>(sound.channels), Sound::RATE, Sound::RATE * frameSize, frameSize,
               BITS);
    file.Append("data");
    file.Write(dataSize);
    for (float sample : sound.samples)
        file.Write(SaturateCast<int16_t>(sample * INT16_MAX));
    // The RIFF size leaves out the first 8 bytes: with one mono sample the file has 46 bytes and
    // the field says 38.
    file.Patch(4, static_cast<uint32_t>(file.Size() - 8));
    return file.Finish();
}

Bytes WriteVorbis(const Sound& sound) {
    constexpr float QUALITY = 0.3f;
    constexpr int PIECE_FRAMES = 4096;
    vorbis_info info;
    vorbis_dsp_state encoder;
    vorbis_block block;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, sound.channels, Sound::RATE, QUALITY);
    vorbis_analysis_init(&encoder, &info);
    vorbis_block_init(&encoder, &block);
    ScopeExit clear([&] {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&encoder);
        vorbis_info_clear(&info);
    });

    OggWriter ogg;
    AddVorbisHeaders(ogg, encoder);
    // An empty piece ends the stream.
    for (int start = 0, frames = -1; frames != 0; start += frames) {
        frames = std::min(PIECE_FRAMES, sound.Frames() - start);
        float** planes = vorbis_analysis_buffer(&encoder, PIECE_FRAMES);
        for (int i = 0; i < frames * sound.channels; i++)
            planes[i % sound.channels][i / sound.channels] = sound.samples[start * sound.channels + i];
        vorbis_analysis_wrote(&encoder, frames);
        // A piece can complete several blocks or none. In this VBR mode vorbis_analysis can fill
        // the packet directly, and the position and end mark in it are libvorbis's own.
        for (ogg_packet packet; vorbis_analysis_blockout(&encoder, &block) == 1;) {
            vorbis_analysis(&block, &packet);
            ogg.Add(packet);
        }
    }
    return ogg.Finish();
}

Bytes WriteOpus(const Sound& sound) {
    constexpr int PACKET_FRAMES = Sound::RATE / 50;
    OpusEncoder* encoder = opus_encoder_create(Sound::RATE, sound.channels, OPUS_APPLICATION_AUDIO, nullptr);
    ScopeExit destroy([&] { opus_encoder_destroy(encoder); });
    opus_int32 delay = 0;
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&delay));

    OggWriter ogg;
    AddOpusHeaders(ogg, sound.channels, delay);

    // Silence pushes the end of the sound through the encoder; the last position says where to cut it off again.
    int end = sound.Frames() + delay;
    std::vector<float> padded = sound.samples;
    // The extra packet of silence lets the last encode call read a full PACKET_FRAMES without
    // passing the end of the vector.
    padded.resize((end + PACKET_FRAMES) * sound.channels);
    for (int start = 0; start < end; start += PACKET_FRAMES) {
        unsigned char packet[1500];
        int size = opus_encode_float(encoder, &padded[start * sound.channels], PACKET_FRAMES, packet, sizeof(packet));
        // Positions include the delay. With 1000 frames and a delay of 312, `end` is 1312 and the
        // packets that start at 0 and 960 get positions 960 and 1312. A player skips the first
        // 312, as the header tells it, and 1000 remain.
        int position = std::min(start + PACKET_FRAMES, end);
        ogg.Add(std::as_bytes(std::span(packet, std::max(size, 0))), position, position == end);
    }
    return ogg.Finish();
}

} // namespace Content
