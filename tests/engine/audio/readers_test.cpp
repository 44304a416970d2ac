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
    Testing::Shell(
        Str::Format("ffmpeg -v error -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0:s=48000:d=0.5' %s %s", options, path));
    return ToBytes(Testing::ReadFile(path));
}

TEST(SoundReaders, KeepPitchLengthAndSide) {
    struct Case {
        std::string_view extension, options;
        int rate, byteDepth;
    };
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
        Result<AudioData> data = loader->load(Encoded(extension, options), "tone");
        ASSERT_TRUE(data) << data.Error().message;
        EXPECT_EQ(std::tie(data->sampleRate, data->byteDepth, data->numberOfChannels), std::tuple(rate, byteDepth, 2));
        Mix mix(data->rawSamples, byteDepth);
        EXPECT_NEAR(mix.left.samples.size(), rate / 2, 200);
        EXPECT_NEAR(mix.left.Level(440 * 48000.0f / rate), 0.5f, 0.03f);
        EXPECT_LT(mix.right.Peak(), 0.03f);
    }
}

TEST(SoundReaders, ADamagedStreamIsCutShortAndJunkIsRefused) {
    for (auto [write, load] : {std::pair{&Content::WriteWav, &LoadWavCodec},
                               {Content::WriteVorbis, LoadOggCodec},
                               {Content::WriteOpus, LoadOpusCodec}}) {
        Bytes file = write(Tone(440, 20));
        EXPECT_EQ(load(file, "whole")->rawSamples.size(), 20u * 48000 * 2);
        size_t cut = load(ByteSpan(file).first(file.size() * 3 / 4 | 1), "cut")->rawSamples.size();
        EXPECT_TRUE(cut > 0 && cut < 20u * 48000 * 2 && cut % 2 == 0) << cut;
        EXPECT_FALSE(load(ByteSpan(file).first(30), "header"));
    }
}

TEST(SoundReaders, AChainEndsWhereItsFormatChanges) {
    for (auto [write, load] : {std::pair{&Content::WriteVorbis, &LoadOggCodec}, {Content::WriteOpus, LoadOpusCodec}}) {
        Bytes chain = write(Tone(440, 0.5f));
        Bytes stereo = Encoded(load == LoadOggCodec ? ".ogg" : ".opus");
        chain.insert(chain.end(), stereo.begin(), stereo.end());
        EXPECT_EQ(load(chain, "chain")->rawSamples.size(), 24000u * 2);
    }
}

TEST(SoundReaders, SayWhatIsWrongWithAWav) {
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
        file.replace(offset, std::strlen(patch), patch);
        Result<AudioData> data = LoadWavCodec(AsBytes(file), "x");
        EXPECT_EQ(data ? "" : data.Error().message, message);
    }
    EXPECT_EQ(LoadWavCodec(ByteSpan(Content::WriteWav({{0}})).first(42), "x").Error().message, "Error in reading x.");
}

} // namespace
