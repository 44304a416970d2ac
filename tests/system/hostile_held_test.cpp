#include <gmock/gmock.h>

#include <filesystem>

#include "common/format.h"
#include "standin/content/pak.h"
#include "standin/content/sound_files.h"
#include "system/harness/engine.h"
#include "system/harness/hostile_library.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The number of times that `part` is in `text`.
int Count(std::string_view text, std::string_view part) {
    int count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1))
        count++;
    return count;
}

/// A run-length TGA of one colour, whose 16 MiB of pixels take a few hundred KiB.
std::string FlatTga() {
    constexpr int SIDE = 2048, RUN = 128;
    std::string file(18, '\0');
    file[2] = 10;
    file[12] = file[14] = static_cast<char>(SIDE & 0xFF);
    file[13] = file[15] = static_cast<char>(SIDE >> 8);
    file[16] = 32;
    file[17] = 0x28;
    for (int i = 0; i < SIDE * SIDE / RUN; i++)
        file += std::string("\xFF\x20\x40\x80\xFF", 5);
    return file;
}

} // namespace

// A server's cgame registers sounds and pictures from a small pak whose files decode to many times their size. What
// the engine keeps of each, its samples or its pixels, takes the cgame's share of fs_maxHeldSize, so past the share
// each further one is refused by name, however small its file; the engine's own sounds take a share of their own.
TEST(HostileHeld, WhatAModuleRegistersTakesItsShareOfWhatTheFilesDecodeTo) {
    const TempDir home;
    // Eight MiB of samples in a few KiB.
    const Bytes silence = Content::WriteVorbis({.samples = std::vector<float>(4 << 20)});
    const std::string flat = FlatTga();
    Content::Pak pak;
    constexpr int SOUNDS = 10, PICTURES = 2;
    for (int i = 1; i <= SOUNDS; i++)
        pak.Add(Str::Format("sound/quiet%02d.ogg", i), silence);
    for (int i = 1; i <= PICTURES; i++)
        pak.Add(Str::Format("pictures/flat%02d.tga", i), flat);
    pak.Save(home.Path("pkg/quiet_1.tvx"));
    ASSERT_LT(std::filesystem::file_size(home.Path("pkg/quiet_1.tvx")), 1u << 20);

    HostileLibrary library("cgame");
    EngineOptions options =
        library.Options("cgame", "cgame map hold sounds sound/quiet 10; hold shaders pictures/flat 2",
                        {{"fs_extrapaks", "quiet"}, {"fs_maxHeldSize", "64"}});
    options.home = &home;
    options.arguments.insert(options.arguments.end(), {"+devmap", "yard"});
    Engine engine(options);
    engine.WaitFor("hostile holds shaders");

    const std::string refusal = "' from pak '" + home.Path("pkg/quiet_1.tvx") +
                                "': what the cgame holds of files read from paks would pass fs_maxHeldSize, 64 MiB";
    std::string log = engine.Log();
    // Seven sounds fit, and the eighth would pass the share with its file.
    for (int i = 1; i <= SOUNDS; i++)
        EXPECT_EQ(Count(log, Str::Format("Not reading 'sound/quiet%02d.ogg", i) + refusal), i > 7 ? 1 : 0) << i;
    for (int i = 1; i <= PICTURES; i++)
        EXPECT_EQ(Count(log, Str::Format("Not reading 'pictures/flat%02d.tga", i) + refusal), 1) << i;
    EXPECT_EQ(Count(log, refusal), SOUNDS - 7 + PICTURES) << log;

    EXPECT_THAT(engine.Run("playSound sound/quiet10; listAudioSamples"), HasSubstr("sound/quiet10"));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("what the engine holds")));
}
