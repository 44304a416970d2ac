// Every image reader, and what the renderer does to their results before GL sees them.

#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/rgtc.h"
#include "fuzz/harness/fuzz.h"
#include "support/images/image_files.h"
#include "support/temp_dir.h"

namespace {

/// Keeps the fuzzer from spending its time on large empty pictures.
constexpr uint64_t MAX_PIXELS = 1 << 16;

void Examine(const Image& image) {
    Fuzz::Check(image.width > 0 && image.height > 0 && uint64_t{1} * image.width * image.height <= MAX_PIXELS);
    Fuzz::Check(image.numMips >= 1 && image.numMips <= MAX_IMAGE_MIPS);
    // The upload reads every level that it is given in full.
    size_t faces = static_cast<size_t>(std::max(image.numLayers, 1));
    for (size_t i = 0; i < image.Levels().size(); i++) {
        int level = static_cast<int>(i / faces);
        Fuzz::Check(image.Data(i).size() == LevelBytes(image.format, image.width, image.height, level));
    }
    if (image.format == PixelFormat::RGBA8) {
        Image small(PixelFormat::RGBA8, 7, 5);
        ResampleTexture(image.Data(), image.width, image.height, small.Data(), small.width, small.height, true);
    } else {
        Fuzz::Check(std::ssize(image.Levels()) == image.numMips * std::max(image.numLayers, 1));
        Fuzz::Check(ConvertRgtc1ToDxt1(image.Data()).size() == image.Data().size());
    }
}

/// One small picture with a gradient and some transparency, as the outside tools write it in every form that they
/// share with the readers.
std::vector<Bytes> OutsideFiles() {
    constexpr std::string_view writers[] = {
        "convert in.png png32:out",
        "convert in.png -colors 7 png8:out",
        "convert in.png -colorspace Gray -depth 16 -interlace PNG png:out",
        "convert in.png jpg:out",
        "convert in.png -colorspace Gray -interlace JPEG jpg:out",
        "cwebp -quiet -lossless -exact in.png -o out",
        "cwebp -quiet in.png -o out",
        "convert in.png -compress None tga:out",
        "convert in.png -compress RLE tga:out",
        "convert in.png -alpha off -compress RLE -colors 5 -type Palette tga:out",
        "convert in.png -define dds:compression=none dds:out",
        "nvcompress -nocuda -bc1 in.png out",
        "nvcompress -nocuda -bc2 in.png out",
        "nvcompress -nocuda -bc3 in.png out",
        "nvcompress -nocuda -bc4 in.png out",
        "nvcompress -nocuda -bc5 in.png out",
    };
    Testing::TempDir dir;
    auto run = [&](std::string_view command) {
        Testing::Shell(Str::Format("cd '%s' && %s >/dev/null", dir.Path(), command));
    };
    run("convert -size 8x8 gradient:red-blue -fill lime -draw 'rectangle 0,2 3,5' -alpha set -channel A "
        "-fx 'i/w' +channel in.png");
    std::vector<Bytes> files;
    for (std::string_view writer : writers) {
        run(writer);
        files.push_back(ToBytes(dir.Read("out")));
    }
    return files;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    for (const ImageLoader& loader : imageLoaders) {
        ImageReport report;
        if (std::optional<Image> image = loader.read({.name = "f", .bytes = input, .maxPixels = MAX_PIXELS}, report))
            Examine(*image);
        else
            Check(!report.messages.empty());
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    // Nothing outside writes these two kinds, so they come from the tests' own writer.
    std::vector<Bytes> seeds = OutsideFiles();
    seeds.push_back(Testing::MakeKtx(PixelFormat::RGBA8, 2, 2, 2, CUBE_FACES));
    seeds.push_back(Testing::MakeKtx(PixelFormat::DXT1, 8, 8, 3));
    return seeds;
}
