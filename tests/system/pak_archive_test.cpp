#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

#include "common/format.h"
#include "standin/content/pak.h"
#include "standin/content/sound_files.h"
#include "support/temp_dir.h"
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

TEST(PakArchive, AMemberPastTheSizeBoundIsRefusedByName) {
    const TempDir home;
    // A comment of three MiB deflates to a few KiB.
    Content::Pak big;
    big.Add("big.cfg", "echo the big script ran\n//" + std::string(3 << 20, ' '));
    big.Add("small.cfg", "echo the small script ran\n");
    big.Save(home.Path("pkg/big_1.tvx"));

    // A zip64 member that says it holds 6 GiB.
    home.Write("made/huge.cfg", "echo the huge script ran\n");
    Shell(Str::Format("cd %s && zip -q -fz ../pkg/huge_1.tvx huge.cfg", home.Path("made")));
    std::string huge = home.Read("pkg/huge_1.tvx");
    // The size is the zip64 field among the extra fields of the member's central directory entry.
    constexpr size_t ENTRY_SIZE = 46;
    const size_t sizeField = huge.find(std::string("\1\0\x08\0", 4), huge.rfind("PK\1\2") + ENTRY_SIZE) + 4;
    const uint64_t size = uint64_t(6) << 30;
    std::memcpy(&huge[sizeField], &size, sizeof(size));
    home.Write("pkg/huge_1.tvx", huge);

    Engine engine({.settings = {{"fs_extrapaks", "big huge"}}, .home = &home});
    EXPECT_THAT(engine.Run("preset huge.cfg"), HasSubstr("couldn't exec 'huge.cfg'"));
    EXPECT_EQ(Count(engine.Log(), "Not reading 'huge.cfg' from pak '" + home.Path("pkg/huge_1.tvx") +
                                      "': it holds more than fs_maxMemberSize, 1024 MiB"),
              1);

    EXPECT_THAT(engine.Run("set fs_maxMemberSize 2; preset big.cfg"), HasSubstr("couldn't exec 'big.cfg'"));
    EXPECT_EQ(Count(engine.Log(), "Not reading 'big.cfg' from pak '" + home.Path("pkg/big_1.tvx") +
                                      "': it holds more than fs_maxMemberSize, 2 MiB"),
              1);
    EXPECT_THAT(engine.Run("preset small.cfg"), HasSubstr("the small script ran"));
    EXPECT_THAT(engine.Run("set fs_maxMemberSize 4; preset big.cfg"), HasSubstr("the big script ran"));
}

// Each member under its own bound, the sounds that a game registers from a small pak cannot together hold without end
// what they were read from: past the cgame's share, each further one is refused and named with its pak. What the cgame
// makes the engine read is in its own share, so the engine's own reads go on; the share comes back when the sounds go.
TEST(PakArchive, WhatTheReadMembersHoldAtOnceIsBounded) {
    const TempDir home;
    // Eight MiB of silence, which deflates to a few KiB.
    const Bytes silence = Content::WriteWav({.samples = std::vector<float>(4 << 20)});
    Content::Pak pak;
    constexpr int SOUNDS = 12;
    for (int i = 1; i <= SOUNDS; i++)
        pak.Add(Str::Format("sound/quiet%02d.wav", i), silence);
    // More than the whole share leaves once the sounds that fit are held.
    pak.Add("big.cfg", "echo the engine's own script ran\n//" + std::string(16 << 20, ' '));
    pak.Save(home.Path("pkg/quiet_1.tvx"));

    Engine engine({.settings = {{"fs_extrapaks", "quiet"}, {"fs_maxHeldSize", "64"}}, .home = &home});
    for (int i = 1; i <= SOUNDS; i++)
        engine.Run(Str::Format("view.sound sound/quiet%02d", i));
    const std::string refusal = "' from pak '" + home.Path("pkg/quiet_1.tvx") +
                                "': what the cgame holds of files read from paks would pass fs_maxHeldSize, 64 MiB";
    std::string log = engine.Log();
    // What the cgame registered already, its own sounds and images, takes a part of the share.
    const int refused = Count(log, refusal);
    EXPECT_GE(refused, SOUNDS - 64 / 8) << log;
    EXPECT_LE(refused, SOUNDS - 5) << log;
    EXPECT_THAT(log, Not(HasSubstr("sound/quiet01.wav" + refusal)));
    EXPECT_THAT(log, HasSubstr("Not reading 'sound/quiet12.wav" + refusal));

    EXPECT_THAT(engine.Run("preset big.cfg"), HasSubstr("the engine's own script ran"));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("what the engine holds")));

    // The engine lets the sounds go at a restart of the audio, and the cgame, started again, has its whole share.
    engine.WaitFor("Loaded cgame VM module");
    engine.Send("snd_restart");
    engine.WaitFor("Loaded cgame VM module");
    engine.Run("view.sound sound/quiet12");
    log = engine.Log();
    EXPECT_EQ(Count(log, "sound/quiet12.wav" + refusal), 1) << log;
}

// A server's cgame registers sounds and pictures from a small pak whose files decode to many times their size. What
// the engine keeps of each, its samples or its pixels, takes the cgame's share of fs_maxHeldSize, so past the share
// each further one is refused by name, however small its file; the engine's own sounds take a share of their own.
TEST(PakArchive, WhatAModuleRegistersTakesItsShareOfWhatTheFilesDecodeTo) {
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

TEST(PakArchive, MembersThatCannotBeReadAreToldOfOnceAtTheLoad) {
    const TempDir home;
    const std::string made = home.Path("made");
    const std::string lines = "echo read\n" + std::string(1000, '\n');
    for (int i = 1; i <= 7; i++)
        home.Write(Str::Format("made/b%d.cfg", i), lines);
    home.Write("made/secret.cfg", lines);
    home.Write("made/plain.cfg", "echo the plain script ran\n");
    Shell(Str::Format(
        "mkdir -p %s && cd %s && zip -q -Z bzip2 ../pkg/odd_1.tvx b?.cfg && zip -q -e -P secret ../pkg/odd_1.tvx "
        "secret.cfg && zip -q ../pkg/odd_1.tvx plain.cfg",
        home.Path("pkg"), made));
    Shell(
        Str::Format("python3 -c \"import zipfile; z = zipfile.ZipFile('%s', 'a', zipfile.ZIP_LZMA); "
                    "z.writestr('lzma.cfg', 'echo the lzma script ran'); z.close()\"",
                    home.Path("pkg/odd_1.tvx")));

    // A member whose data does not match its CRC.
    Content::Pak bad;
    bad.Add("crc.cfg", lines);
    std::string zip = bad.Zip();
    constexpr size_t LOCAL_CRC = 14, ENTRY_CRC = 16;
    zip[LOCAL_CRC] ^= 1;
    zip[zip.rfind("PK\1\2") + ENTRY_CRC] ^= 1;
    home.Write("pkg/bad_1.tvx", zip);

    Engine engine({.settings = {{"fs_extrapaks", "odd bad"}}, .home = &home});
    engine.WaitUntilReady();
    const std::string warning = "Pak '" + home.Path("pkg/odd_1.tvx") +
                                "' has 9 members that cannot be read (bzip2: 7, encrypted: 1, LZMA: 1): b1.cfg, "
                                "b2.cfg, b3.cfg, b4.cfg, b5.cfg and 4 more";
    EXPECT_EQ(Count(engine.Log(), warning), 1);
    EXPECT_EQ(Count(engine.Log(), "cannot be read"), 1);

    // They are still reported as the files that they are, and reading them fails as before.
    for (const char* name : {"b1.cfg", "b7.cfg", "secret.cfg", "lzma.cfg"}) {
        EXPECT_THAT(engine.Run(Str::Format("which %s", name)), HasSubstr("odd_1")) << name;
        EXPECT_THAT(engine.Run(Str::Format("preset %s", name)), HasSubstr(Str::Format("couldn't exec '%s'", name)));
    }
    EXPECT_THAT(engine.Run("preset plain.cfg"), HasSubstr("the plain script ran"));
    EXPECT_EQ(Count(engine.Log(), "cannot be read"), 1);

    const std::string crc = "Failed to read 'crc.cfg' from pak '" + home.Path("pkg/bad_1.tvx") + "': CRC error";
    EXPECT_THAT(engine.Run("preset crc.cfg"), HasSubstr("couldn't exec 'crc.cfg'"));
    EXPECT_EQ(Count(engine.Log(), crc), 1);
}
