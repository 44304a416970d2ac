#include "engine/audio/readers.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/sound_files.h"
#include "support/temp_dir.h"

#include <ogg/ogg.h>

namespace {

/// Gives every Ogg page its right checksum, or no mutation would ever reach the decoders.
Bytes WithChecksums(ByteSpan input) {
    constexpr size_t SEGMENT_COUNT_OFFSET = 26;
    Bytes file = ToBytes(input);
    auto* bytes = reinterpret_cast<unsigned char*>(file.data());
    for (size_t at = 0; (at = AsText(file).find("OggS", at)) != std::string_view::npos; at++) {
        ByteReader reader(ByteSpan(file).subspan(at));
        long bodySize = 0;
        for (std::byte size : reader.Take(reader.Seek(SEGMENT_COUNT_OFFSET).Read<uint8_t>()))
            bodySize += std::to_integer<int>(size);
        auto headerSize = static_cast<long>(reader.Position());
        reader.Skip(bodySize);
        if (ogg_page page{bytes + at, headerSize, bytes + at + headerSize, bodySize}; reader.Ok())
            ogg_page_checksum_set(&page);
    }
    return file;
}

/// A fiftieth of a second of a tone, as ffmpeg writes it in each kind, with a tag or in one or six channels.
/// Bit-exact, so that every run gives the same bytes.
std::vector<Bytes> OutsideFiles() {
    constexpr std::string_view writers[] = {
        "-metadata title=tone out.wav",
        "-ac 1 -ar 11025 -c:a pcm_u8 out.wav",
        "-metadata title=tone out.opus",
        "-ac 1 out.ogg",
        "-ac 6 out.ogg",
    };
    Testing::TempDir dir;
    std::vector<Bytes> files;
    for (std::string_view writer : writers) {
        Testing::Shell(
            Str::Format("cd '%s' && ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0:s=48000:d=0.02' "
                        "-fflags +bitexact -flags:a +bitexact %s && mv out.* out",
                        dir.Path(), writer));
        files.push_back(ToBytes(dir.Read("out")));
    }
    return files;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    Bytes file = WithChecksums(input);
    for (const Audio::SoundLoader& loader : Audio::soundLoaders) {
        if (Audio::SoundResult data = loader.load(file, "input", UINT64_MAX))
            Check(data->sampleRate > 0 && data->rawSamples.size() % (data->byteDepth * data->numberOfChannels) == 0);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::Sound sound{std::vector(400, 0.5f), 2};
    std::vector<Bytes> seeds = OutsideFiles();
    for (auto write : {Content::WriteWav, Content::WriteVorbis, Content::WriteOpus})
        seeds.push_back(write(sound));
    return seeds;
}
