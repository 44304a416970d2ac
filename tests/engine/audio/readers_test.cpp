/*
 * Checks that the WAV, Vorbis and Opus readers turn files into 16-bit or 8-bit samples of the
 * right pitch, length and side. The input comes from the tests' own writers or from ffmpeg, oggenc
 * and opusenc, which must be installed. The other tests cover damaged files, the bound on decoded
 * size, chained Ogg streams, the mix of many channels down to two, and error messages.
 */
#include "engine/audio/readers.h"

#include <gtest/gtest.h>

#include "support/audio/mix.h"
#include "support/temp_dir.h"

namespace {

using namespace Audio;

/// Half a second of 440 Hz on the left and silence on the right, as an outside encoder writes it.
Bytes Encoded(std::string_view extension, std::string_view options = "") {
    Testing::TempDir dir;
    std::string path = dir.Path("tone") + std::string(extension);
    // The two expressions between the bars are the left and the right channel. The options stand
    // after the input, so they apply to the file written.
    Testing::Shell(
        Str::Format("ffmpeg -v error -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0:s=48000:d=0.5' %s %s", options, path));
    return ToBytes(Testing::ReadFile(path));
}

/// Half a second from an outside encoder, "oggenc" or "opusenc", which puts the channels of an ffmpeg layout in its
/// codec's order. `channels` are their expressions of the time t, between bars. Each file has a serial number of its
/// own, so that files can be chained.
Bytes EncodedBy(std::string_view encoder, std::string_view layout, std::string_view channels, int rate = 48000) {
    static int serial = 1;
    Testing::TempDir dir;
    const std::string options =
        encoder == "oggenc" ? Str::Format("-Q -s %d", serial++) : Str::Format("--quiet --serial %d", serial++);
    // bitexact keeps ffmpeg's own version tag out of the WAV. oggenc wants -o before the output
    // path, while opusenc takes the path as a plain argument.
    Testing::Shell(
        Str::Format("ffmpeg -v error -f lavfi -i 'aevalsrc=%s:c=%s:s=%d:d=0.5' -fflags +bitexact %s && "
                    "%s %s %s %s%s",
                    channels, layout, rate, dir.Path("in.wav"), encoder, options, dir.Path("in.wav"),
                    encoder == "oggenc" ? "-o " : "", dir.Path("out")));
    return ToBytes(Testing::ReadFile(dir.Path("out")));
}

Bytes VorbisOf(std::string_view layout, std::string_view channels, int rate = 48000) {
    return EncodedBy("oggenc", layout, channels, rate);
}

TEST(SoundReaders, KeepPitchLengthAndSide) {
    struct Case {
        std::string_view extension, options;
        int rate, byteDepth;
    };
    // The title puts the word "data" into a tag of the WAV, which a reader that merely searches
    // for that text would take for the data chunk.
    for (auto [extension, options, rate, byteDepth] : {
             Case{".wav", "-metadata title=data", 48000, 2},
             {".wav", "-ar 22050 -c:a pcm_u8", 22050, 1},
             {".opus", "", 48000, 2},
             // Opus is always decoded at 48 kHz.
             {".opus", "-ar 16000", 48000, 2},
             {".ogg", "", 48000, 2},
         }) {
        SCOPED_TRACE(options);
        auto loader = std::ranges::find(soundLoaders, extension, &SoundLoader::extension);
        SoundResult data = loader->load(Encoded(extension, options), "tone", UINT64_MAX);
        ASSERT_TRUE(data) << data.Error().message;
        EXPECT_EQ(std::tie(data->sampleRate, data->byteDepth, data->numberOfChannels), std::tuple(rate, byteDepth, 2));
        Mix mix(data->rawSamples, byteDepth);
        EXPECT_NEAR(mix.left.samples.size(), rate / 2, 200);
        // Mix counts in samples at 48 kHz, so a tone in a slower file seems higher: at 22050 Hz,
        // 440 Hz shows up at 440 * 48000 / 22050, about 958 Hz.
        EXPECT_NEAR(mix.left.Level(440 * 48000.0f / rate), 0.5f, 0.03f);
        EXPECT_LT(mix.right.Peak(), 0.03f);
    }
}

TEST(SoundReaders, ADamagedStreamIsCutShortAndJunkIsRefused) {
    for (auto [write, load] : {std::pair{&Content::WriteWav, &LoadWavCodec},
                               {Content::WriteVorbis, LoadOggCodec},
                               {Content::WriteOpus, LoadOpusCodec}}) {
        Bytes file = write(Tone(440, 20));
        EXPECT_EQ(load(file, "whole", UINT64_MAX)->rawSamples.size(), 20u * 48000 * 2);
        // The | 1 makes the length odd, so the WAV ends within a 16-bit sample. What comes out
        // must still be whole samples, an even number of bytes.
        size_t cut = load(ByteSpan(file).first(file.size() * 3 / 4 | 1), "cut", UINT64_MAX)->rawSamples.size();
        EXPECT_TRUE(cut > 0 && cut < 20u * 48000 * 2 && cut % 2 == 0) << cut;
        // Thirty bytes are fewer than any of the three headers needs, so nothing can be decoded
        // and the load fails rather than giving an empty sound.
        EXPECT_FALSE(load(ByteSpan(file).first(30), "header", UINT64_MAX));
    }
}

// What a file decodes to can be many times its size; a reader stops at its bound, and never holds more on the way.
TEST(SoundReaders, ASoundThatDecodesPastItsBoundIsRefused) {
    constexpr uint64_t SAMPLES = 20u * 48000 * 2;
    for (auto [write, load] : {std::pair{&Content::WriteWav, &LoadWavCodec},
                               {Content::WriteVorbis, LoadOggCodec},
                               {Content::WriteOpus, LoadOpusCodec}}) {
        const Bytes file = write(Tone(440, 20));
        SoundResult exact = load(file, "tone", SAMPLES);
        ASSERT_TRUE(exact) << exact.Error().message;
        EXPECT_EQ(exact->rawSamples.size(), SAMPLES);
        // The capacity counts too: a buffer that doubles as it grows could hold more than the
        // bound although its size fits.
        EXPECT_LE(exact->rawSamples.capacity(), SAMPLES);
        // One sample less than needed is already refused, while a result of exactly the bound was
        // accepted above.
        SoundResult past = load(file, "tone", SAMPLES - 2);
        ASSERT_FALSE(past);
        EXPECT_TRUE(past.Error().passesBound);
        // passesBound tells a sound that is too large from a broken file, whatever the bound is.
        EXPECT_FALSE(load(ByteSpan(file).first(30), "header", SAMPLES).Error().passesBound);
    }
}

std::string ErrorOf(const SoundResult& data) {
    // Success gives an empty text, so one comparison checks both that a load failed and why.
    return data ? "" : data.Error().message;
}

Bytes Chain(std::initializer_list<Bytes> links) {
    // Ogg streams are chained by putting the files one after the other.
    Bytes file;
    for (const Bytes& link : links)
        file.insert(file.end(), link.begin(), link.end());
    return file;
}

TEST(SoundReaders, AChainPlaysWholeOnlyIfItsLinksAgree) {
    const std::string_view tone = "0.5*sin(440*2*PI*t)", tones = "0.5*sin(440*2*PI*t)|0.5*sin(440*2*PI*t)";
    const std::string differ = "The links chained in chain differ in rate or channels.";
    // A function pointer carries no default arguments, so the bound has to be passed through
    // `load`, though the direct calls further down leave it out.
    struct Reader {
        std::string_view encoder;
        SoundResult (*load)(ByteSpan file, std::string_view path, uint64_t maxBytes);
    };
    for (auto [encoder, load] : {Reader{"oggenc", LoadOggCodec}, {"opusenc", LoadOpusCodec}}) {
        SCOPED_TRACE(encoder);
        const Bytes mono = EncodedBy(encoder, "mono", tone), stereo = EncodedBy(encoder, "stereo", tones);
        SoundResult whole = load(Chain({mono, EncodedBy(encoder, "mono", tone), EncodedBy(encoder, "mono", tone)}),
                                 "chain", UINT64_MAX);
        ASSERT_TRUE(whole) << whole.Error().message;
        EXPECT_EQ(whole->numberOfChannels, 1);
        // Three links of 24000 samples at two bytes each are 144000 bytes; the codec may be off by
        // 1024 samples.
        EXPECT_NEAR(whole->rawSamples.size(), 3 * 24000u * 2, 2 * 1024);
        EXPECT_EQ(ErrorOf(load(Chain({mono, stereo}), "chain", UINT64_MAX)), differ);
        // Tried in both orders, so that a reader which checks in one direction only, such as for
        // more channels, fails.
        EXPECT_EQ(ErrorOf(load(Chain({stereo, mono}), "chain", UINT64_MAX)), differ);
    }

    // Opus decodes every link at 48 kHz, whatever rate its encoder was given, so such links agree.
    EXPECT_EQ(ErrorOf(LoadOggCodec(Chain({VorbisOf("mono", tone), VorbisOf("mono", tone, 22050)}), "chain")), differ);
    SoundResult rates =
        LoadOpusCodec(Chain({EncodedBy("opusenc", "mono", tone), EncodedBy("opusenc", "mono", tone, 22050)}), "chain");
    ASSERT_TRUE(rates) << rates.Error().message;
    EXPECT_NEAR(rates->rawSamples.size(), 2 * 24000u * 2, 2 * 1024);
}

TEST(SoundReaders, MoreThanTwoVorbisChannelsComeDownToStereo) {
    // Speakers as ffmpeg names them, with their share of each side before the sides are scaled to stay in range.
    struct Speaker {
        std::string_view name;
        float left, right;
    };
    constexpr float HALF_POWER = 0.70710678f;
    constexpr Speaker FL{"FL", 1, 0}, FR{"FR", 0, 1}, FC{"FC", HALF_POWER, HALF_POWER}, LFE{"LFE", 0, 0},
        BL{"BL", HALF_POWER, 0}, BR{"BR", 0, HALF_POWER}, SL{"SL", HALF_POWER, 0}, SR{"SR", 0, HALF_POWER},
        BC{"BC", HALF_POWER, HALF_POWER};
    // The speakers are listed in ffmpeg's order for each layout. Their index picks both the
    // expression and the pitch, so a wrong order here would look like a fault of the reader.
    const std::pair<std::string_view, std::vector<Speaker>> layouts[] = {
        {"3.0", {FL, FR, FC}},
        {"quad", {FL, FR, BL, BR}},
        {"5.0", {FL, FR, FC, BL, BR}},
        {"5.1", {FL, FR, FC, LFE, BL, BR}},
        {"6.1", {FL, FR, FC, LFE, BC, SL, SR}},
        {"7.1", {FL, FR, FC, LFE, BL, BR, SL, SR}},
    };
    constexpr float AMPLITUDE = 0.3f;
    // Each speaker has a pitch of its own, 300, 500, 700 Hz and so on, by which its share can be
    // measured in the finished mix.
    auto pitch = [](size_t channel) { return 300.0f + 200.0f * static_cast<float>(channel); };
    for (const auto& [layout, speakers] : layouts) {
        SCOPED_TRACE(layout);
        std::string tones;
        float leftSum = 0, rightSum = 0;
        for (const Speaker& speaker : speakers) {
            tones += Str::Format("%s%g*sin(%g*2*PI*t)", tones.empty() ? "" : "|", AMPLITUDE,
                                 pitch(&speaker - speakers.data()));
            leftSum += speaker.left;
            rightSum += speaker.right;
        }
        SoundResult data = LoadOggCodec(VorbisOf(layout, tones), "surround");
        ASSERT_TRUE(data) << data.Error().message;
        EXPECT_EQ(std::tie(data->sampleRate, data->numberOfChannels), std::tuple(48000, 2));
        Mix mix(data->rawSamples);
        EXPECT_NEAR(mix.left.samples.size(), 24000, 200);
        for (size_t channel = 0; channel < speakers.size(); channel++) {
            SCOPED_TRACE(speakers[channel].name);
            // A side is divided by the sum of its shares. In 5.1 the left sum is 1 + 0.707 + 0.707
            // = 2.414, so the front left comes out at 0.3 / 2.414 = 0.124, the centre at 0.088,
            // and the LFE not at all.
            EXPECT_NEAR(mix.left.Level(pitch(channel)), AMPLITUDE * speakers[channel].left / leftSum, 0.01f);
            EXPECT_NEAR(mix.right.Level(pitch(channel)), AMPLITUDE * speakers[channel].right / rightSum, 0.01f);
        }
    }

    // The same sound from every speaker is as loud on each side, so nothing can overflow.
    Content::Sound everywhere{{}, 6};
    for (float sample : Tone(440, 0.5f, 0.9f).samples)
        everywhere.samples.insert(everywhere.samples.end(), 6, sample);
    Mix mix(LoadOggCodec(Content::WriteVorbis(everywhere), "loud")->rawSamples);
    for (const Channel& side : {mix.left, mix.right}) {
        // The shares of a side add up to 1 after scaling, so 0.9 from every speaker stays 0.9.
        EXPECT_NEAR(side.Level(440), 0.9f, 0.03f);
        EXPECT_LT(side.Peak(), 0.99f);
    }

    const Bytes nine = Content::WriteVorbis({Tone(440, 0.1f).samples, 9});
    EXPECT_EQ(ErrorOf(LoadOggCodec(nine, "nine")), "nine has an unsupported number of channels.");
}

TEST(SoundReaders, SayWhatIsWrongWithAWav) {
    // Each row overwrites bytes of a good header at a fixed offset. Numbers are little-endian, so
    // "\x03" at 22 makes three channels, "\x0C" at 34 makes 12 bits, and "\x80" at 43, the top
    // byte of the data size, claims far more than the file holds.
    for (auto [offset, patch, message] : {
             std::tuple{8, "WAVX", "The format label in x is not \"WAVE\"."},
             {12, "junk", "The Chunk1ID in x is not \"fmt\"."},
             {22, "\x03", "x has an unsupported number of channels."},
             {20, "\x03", "x has an unsupported bytedepth."},
             {34, "\x0C", "x has an unsupported bytedepth."},
             {36, "date", "Could not find the data chunk in x"},
             {43, "\x80", "Error in reading x."},
             // A wrong size of the format chunk leaves the search.
             {16, "\x11", ""},
         }) {
        std::string file(AsText(Content::WriteWav(Tone(440, 0.01f))));
        // As many bytes are replaced as the patch has, so everything after it stays in place.
        // strlen ends at a zero byte, so no patch can contain one.
        file.replace(offset, std::strlen(patch), patch);
        SoundResult data = LoadWavCodec(AsBytes(file), "x");
        EXPECT_EQ(data ? "" : data.Error().message, message);
    }
    // The data size is at bytes 40 to 43, so a file of 42 bytes ends in the middle of it.
    EXPECT_EQ(LoadWavCodec(ByteSpan(Content::WriteWav({{0}})).first(42), "x").Error().message, "Error in reading x.");
}

} // namespace
