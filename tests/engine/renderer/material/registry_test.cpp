/*
 * Checks how names lead to materials: lookup by name and kind, script files that override or spoil
 * each other, limits, sort order, alternates, remaps, dynamic texts and the listing. A test fills
 * the fake files, starts the registry over them, asks for materials by name and compares images,
 * handles and log lines. Files must be set before the start that reads them. Messages empties the
 * log, so the place of each call is part of the test.
 */
#include "engine/core/legacy_command.h"
#include "engine/renderer/material/alternates.h"
#include "engine/renderer/material/commands.h"
#include "engine/renderer/material/dynamic_texts.h"
#include "material_fixture.h"

namespace {

using Registry = MaterialTest;
using enum shaderType_t;

std::string Define(const std::string& name, const std::string& image, const std::string& keywords = "") {
    return name + "\n{\n" + keywords + "\n{\nmap " + image + "\n}\n}\n";
}

shader_t* Find(std::string_view name, shaderType_t type = STATIC_3D) {
    return R_FindShader(name, type, REGISTER_DEFAULT);
}

// Tells which definition won: the images in the scripts have distinct names, while a name that no
// script defines gets an implicit material whose image is the name itself.
std::string ImageOf(std::string_view name) {
    return Find(name)->stages.at(0).bundle[0].image[0]->name;
}

TEST_F(Registry, KeepsOneMaterialForEachNameAndKind) {
    shader_t* wall = Find("textures/wall.tga");
    EXPECT_EQ(Find("Textures/Wall"), wall);
    EXPECT_NE(Find("textures/wall", SCREEN_2D), wall);
    EXPECT_EQ(R_FindShaderByName("textures/WALL.png"), wall);
    EXPECT_EQ(Find("a.b/c")->name, "a.b/c");
    // 70 characters are cut to 63, one below MAX_GPATH, without a message. RE_RegisterShader
    // further down refuses 64 outright.
    EXPECT_EQ(Find(std::string(70, 'x'), SCREEN_2D)->name.size(), 63u);
    EXPECT_EQ(Find("")->name, "<default>");
    EXPECT_EQ(R_GetShaderByHandle(RE_RegisterShader("glow", REGISTER_LIGHT))->type, LIGHT);
    EXPECT_EQ(Messages(), "");

    // A failed name gives the caller handle 0, yet Find still returns a material, marked as
    // default. The missing image is logged once for the two requests.
    EXPECT_EQ(RE_RegisterShader("missing.tga", 0), 0);
    EXPECT_TRUE(Find("missing")->defaultShader);
    EXPECT_EQ(RE_GetShaderNameFromHandle(-1), "<default>");
    EXPECT_EQ(Messages(), "Couldn't find image file 'missing.tga'|R_GetShaderByHandle: out of range hShader '-1'");
    EXPECT_EQ(RE_RegisterShader(std::string(64, 'x'), 0), 0);
    EXPECT_TRUE(log.Contains("length longer than MAX_GPATH 64"));
}

TEST_F(Registry, BuildsImplicitMaterialsAroundAnImage) {
    Start("masked { implicitMask - ;} other { implicitBlend gfx/a+b ;}");
    EXPECT_EQ(ImageOf("masked"), "masked");
    EXPECT_EQ(ImageOf("other"), "gfx/a+b");
    // The alpha test is checked on the depth companion, since a companion without it would fill
    // the holes of the mask with depth.
    EXPECT_EQ(Find("masked")->depthPrepassShader->stages.at(0).stateBits & STATE_ATEST_BITS, STATE_ATEST_GE_128);
    EXPECT_EQ(Find("masked")->cullType, cullType_t::TWO_SIDED);
    EXPECT_EQ(Find("plain")->cullType, cullType_t::FRONT_SIDED);
    EXPECT_EQ(Find("plain")->stages.at(0).type, stageType_t::COLLAPSE_DIFFUSEMAP);

    image_t image;
    // A picture by name and one from an image in memory must come out alike, blended with the word
    // that "blend blend" has in the stage tests.
    for (int handle : {RE_RegisterShader("icon", REGISTER_FIT_SCREEN | REGISTER_NO_PICMIP),
                       RE_RegisterShaderFromImage("page.1", &image)}) {
        const shader_t& picture = *R_GetShaderByHandle(handle);
        EXPECT_EQ(picture.stages.at(0).stateBits, 0x4010u);
        EXPECT_TRUE(picture.cullType == cullType_t::TWO_SIDED && picture.stages[0].alphaGen == alphaGen_t::VERTEX);
        EXPECT_EQ(RE_RegisterShaderFromImage(picture.name, nullptr), handle);
    }
    EXPECT_EQ(assets.requests["icon"].bits, IMGFLAG_FIT_SCREEN | IMGFLAG_NO_PICMIP);
    EXPECT_EQ(assets.requests["icon"].wrapType, WRAP_CLAMP);
}

TEST_F(Registry, TakesTheLastFileAndLosesOnlyABadOne) {
    // Between files the later one wins, within a file the first definition: "both" gets "new",
    // neither "old" nor "second". Braces in comments don't count, and a comment inside a word
    // leaves "xy". In c.shader one brace stays open, which costs the whole file, so "lost" falls
    // back to an image of its own name.
    assets.files = {
        {"scripts/a.SHADER", Define("both", "old") + Define("dir\\a", "fromA")},
        {"scripts/b.shader",
         Define("both", "new") + Define("both", "second") + "// }\n/* { */" + Define("b", "x/* */y")},
        {"scripts/c.shader", Define("lost", "fromC") + "open { {\n}"},
        {"scripts/d.shader", Define("d", "textures/*")}, // Opens a comment that never ends.
        {"scripts/e.shader~", Define("both", "backup")},
        {"scripts/f.shader", Define("\"quoted one\"", "q1") + Define("\"Quoted Two\"", "q2")},
        {"scripts/" + std::string(60, 'x') + ".shader", ""},
    };
    assets.Start();
    EXPECT_EQ(Messages(), "Bad shader file scripts/c.shader has incorrect syntax.|Couldn't load shader file scripts/" +
                              std::string(55, 'x'));
    for (auto [name, image] : {std::pair{"both", "new"},
                               {"dir/a", "fromA"},
                               {"b", "xy"},
                               {"lost", "lost"},
                               {"dir\\a", "dir\\a"},
                               {"quoted one", "q1"},
                               {"quoted two", "q2"}})
        EXPECT_EQ(ImageOf(name), image);

    assets.files = {{"scripts/bad.shader", "open {"}};
    assets.Start();
    EXPECT_EQ(ImageOf("open"), "open");
}

TEST_F(Registry, LimitsTables) {
    // "EMPTY" is the first name in other case and is dropped, or Tables()[1] below would hold it
    // instead of "long".
    std::string script = "table empty { } table EMPTY { 5 } table long { {";
    for (int i = 0; i < 1030; i++)
        script += " 1,";
    script += " } } ";
    // With "empty" and "long" held, 1023 more make 1025 tables, one above the limit, hence a
    // single message.
    for (int i = 0; i < 1023; i++)
        script += "table t" + std::to_string(i) + " { 1 } ";
    assets.files["scripts/test.shader"] = script + Define("after", "kept");
    assets.Start();

    EXPECT_EQ(Messages(), "Empty shader table|FUNCTABLE_SIZE hit|GeneratePermanentShaderTable - MAX_SHADER_TABLES hit");
    EXPECT_EQ(trMaterials.scripts.Tables()[0].values, std::vector{0.f});
    EXPECT_EQ(trMaterials.scripts.Tables()[1].values.size(), 1024u);
    EXPECT_EQ(ImageOf("after"), "kept");
}

TEST_F(Registry, StaysSortedUntilItIsFull) {
    // A chain of alternates as long as the registry, which alternates between two sorts.
    R_SetAltShaderTokens("next");
    // Finding m0 pulls in m1, then m2 and so on. With room for 3, m0 to m2 would fill the registry
    // and "last" would find no place. The sorts 15 and 4 take turns, so new materials keep going
    // in front of older ones, whose positions must then move.
    std::string script = Define("last", "a", "cull none");
    const size_t room = MAX_SHADERS - trMaterials.shaders.size();
    for (size_t i = 0; i + 1 < room; i++)
        script += Define(Str::Format("m%d", i), "a", Str::Format("sort %d when next m%d", i % 2 ? 4 : 15, i + 1));
    Start(script + Define(Str::Format("m%d", room - 1), "a", "cull none when next last"));
    Find("m0");

    ASSERT_EQ(trMaterials.shaders.size(), MAX_SHADERS);
    // The material in the last slot finds no room for its depth companion, so it must write depth
    // itself, and its alternate stays 0.
    const shader_t& last = *trMaterials.shaders.back();
    EXPECT_TRUE(!last.depthPrepassShader && (last.stages.at(0).stateBits & STATE_DEPTHMASK_TRUE) &&
                !last.altShaders[1]);
    EXPECT_EQ(Find("more"), trMaterials.defaultShader);
    EXPECT_EQ(log.Count("MakeShaderPermanent - MAX_SHADERS hit"), 3);

    const auto& sorted = trMaterials.sortedShaders;
    for (int i = 1; i < std::ssize(sorted); i++) {
        ASSERT_EQ(sorted[i]->sortedIndex, i);
        ASSERT_LT(std::pair(sorted[i - 1]->sort, sorted[i - 1]->index), std::pair(sorted[i]->sort, sorted[i]->index));
    }
}

TEST_F(Registry, ResolvesAlternates) {
    // The place in the list gives the slot, counted from 1: red is 1, blue 2, gone 3, the empty
    // entry 4 and green 5. Below, a and b name each other, which must not send the lookup round
    // forever.
    R_SetAltShaderTokens("red,blue,gone,,green");
    Start(Define("a", "a", "when RED b ;when blue a ;when gone missing ;when green") + Define("b", "b", "when red a"));
    const shader_t& a = *Find("a");
    EXPECT_EQ(std::vector(a.altShaders.begin(), a.altShaders.begin() + 6),
              (std::vector{0, Find("b")->index, a.index, 0, 0, 0}));
    EXPECT_EQ(Find("b")->altShaders[1], a.index);
    EXPECT_TRUE(log.Contains("unknown parameter 'green' for 'when' in 'a'"));
}

TEST_F(Registry, RemapsEveryKindOfAName) {
    Start(Define("sprite", "a", "deform autosprite"));
    const shader_t* kinds[] = {Find("old"), Find("old", DYNAMIC_3D)};
    R_RemapShader("OLD.tga", "new", "0");
    // Three refusals: an unknown source, a target without an image, and a target whose autosprite
    // deform the source lacks. None may undo the remap above.
    for (auto [from, to] : {std::pair{"missing", "new"}, {"old", "missing2"}, {"old", "sprite"}})
        R_RemapShader(from, to, "0");
    for (const shader_t* kind : kinds)
        EXPECT_EQ(kind->remappedShader, Find("new", SCREEN_2D));
    EXPECT_TRUE(log.Contains("R_RemapShader: shader missing not found"));
    EXPECT_TRUE(log.Contains("R_RemapShader: new shader missing2 not found"));
    EXPECT_TRUE(log.Contains("R_RemapShader: shaders old and sprite have different autoSprite modes"));

    // Onto itself: the kind that the name finds draws as it is again, and the other kinds draw as that one.
    R_RemapShader("old", "old", "0");
    EXPECT_EQ(R_FindShaderByName("old"), kinds[0]);
    EXPECT_FALSE(kinds[0]->remappedShader);
    EXPECT_EQ(kinds[1]->remappedShader, kinds[0]);
}

TEST_F(Registry, KeepsDynamicTexts) {
    constexpr auto NONE = std::nullopt;
    // The order matters, as each call meets what the earlier ones left. A text is held once per
    // name, whatever its case; a name without text drops it, and neither name nor text drops them
    // all, so the last "b" finds nothing.
    const std::tuple<std::optional<std::string_view>, std::optional<std::string_view>, bool> calls[] = {
        {"a", "a { }", true}, {"b", "b { }", true}, {"A", "a { }", false}, {"c", "", false},   {NONE, "c { }", false},
        {"a", NONE, true},    {"a", NONE, false},   {"b", "b { }", false}, {NONE, NONE, true}, {"b", NONE, false},
    };
    for (const auto& [name, text, result] : calls)
        EXPECT_EQ(RE_LoadDynamicShader(name, text), result) << log.Text();
    EXPECT_TRUE(log.Contains("RE_LoadDynamicShader( name = '', text = '' )"));
}

TEST_F(Registry, ListsMaterials) {
    Cmd_AddCommand("listShaders", R_ListShaders_f);
    Start("my/two { sort 5.5 ;{ ;map $lightmap ;} { ;map a ;} } my/early { sort 1 { ;map a ;} }");
    for (const char* name : {"my/two", "my/missing", "my/early"})
        Find(name);

    const std::string dashes = std::string(91, '-') + "\n";
    // The handles begin at 5 because a fresh registry fills 0 to 4 itself, and the total of 8
    // counts those too, though the pattern leaves them out. A material without stages still gets a
    // row, with '-' as its stage.
    EXPECT_EQ(Testing::RunCommands("listShaders MY/*") + "\n",
              dashes + "num   shaderType shaderSort     stageType              interactLight stageNumber:shaderName\n" +
                  dashes +
                  "5     3D_STATIC  ENV_NOFOG      LIGHTMAP               INTERACTLIGHT 0:my/two\n"
                  "5     3D_STATIC  ENV_NOFOG      COLORMAP               INTERACTLIGHT 1:my/two\n"
                  "6     3D_STATIC  FOG                                                 -:my/missing (DEFAULTED)\n"
                  "7     3D_STATIC  PORTAL         COLORMAP                             0:my/early\n" +
                  dashes + "8 total shaders, 3 total stages, largest shader has 2 stages\n" + dashes);
    // With "sorted" the number is the place in the sort order, and sort 1 comes first.
    EXPECT_NE(Testing::RunCommands("listShaders my/e* sorted").find("\n0     3D_STATIC  PORTAL"), std::string::npos);
    // Commands aren't among what the fixture gives back.
    Cmd_RemoveCommand("listShaders");
}

} // namespace
