/*
 * Checks how skin files are split into surfaces and models, where surplus entries are dropped, and
 * which handle a name gets. Handle 0 is the default skin and also the answer to a failure, so the
 * first skin registered after a start has 1.
 */
#include "engine/renderer/material/commands.h"
#include "material_fixture.h"

namespace {

using Skin = MaterialTest;

TEST_F(Skin, ReadsEntries) {
    // Surface names are lowered while materials keep their case; tags and md3_ entries are no
    // surfaces. In "a,b,c,d" the comma after b starts the next name, ",c". A word of 1024
    // characters ends the reading, so "c" is lost.
    const std::pair<std::string, std::string> cases[] = {
        {"H_Head,Models/Head.tga\r\ntag_weapon,\nmd3_hat,hat.md3\nlegs,\"two words\"",
         "h_head=Models/Head legs=two words "},
        {"// a,b\n/* c,d */ e,f /* open", "e=f "},
        {"a,b,c,d", "a=b ,c=d "},
        {"\xef\xbb\xbfx,y z,", "x=y z=<default> "},
        {"a,b " + std::string(1024, 'x') + " c,d", "a=b "},
    };
    for (const auto& [text, expected] : cases) {
        assets.files["a.skin"] = text;
        assets.Start();
        ASSERT_EQ(RE_RegisterSkin("a.skin"), 1) << text;
        std::string entries;
        for (const skinSurface_t& surface : trMaterials.skins[1].surfaces)
            entries += surface.name + "=" + surface.shader->name + " ";
        EXPECT_EQ(entries, expected);
    }
}

TEST_F(Skin, IgnoresSurplusEntries) {
    for (int i = 0; i < 40; i++)
        assets.files["a.skin"] += "md3_A,hat.md3\nface,a\n";
    const skin_t& skin = trMaterials.skins.at(RE_RegisterSkin("a.skin"));
    EXPECT_EQ(skin.surfaces.size(), 32u);
    ASSERT_EQ(skin.models.size(), 5u);
    EXPECT_EQ(std::tuple(skin.models[0].key, skin.models[0].modelName, skin.models[0].hash),
              std::tuple("md3_A", "hat.md3", 50727 ^ 49));
}

TEST_F(Skin, IsRegisteredOnceAndListed) {
    assets.files = {{"tags.skin", "tag_a,\n"}, {"a.skin", "face,gfx/face"}};
    // tags.skin has no surface and answers 0, yet it takes slot 1, so a.skin gets 2. The absent
    // none.skin takes no slot.
    for (auto [name, handle] :
         {std::pair{"none.skin", 0}, {"tags.skin", 0}, {"a.skin", 2}, {"A.Skin", 2}, {"tags.skin", 0}})
        EXPECT_EQ(RE_RegisterSkin(name), handle) << name;
    R_ListSkins_f();
    EXPECT_EQ(Messages(),
              "------------------|  0:<default skin>|        = <default>|  1:tags.skin|  2:a.skin|"
              "       face = gfx/face|------------------");

    // With the table full, a bad name is still reported as such before the limit is.
    trMaterials.skins.resize(MAX_SKINS);
    for (const std::string& name : {std::string(), std::string(64, 'x'), std::string("b.skin")})
        EXPECT_EQ(RE_RegisterSkin(name), 0);
    EXPECT_EQ(
        Messages(),
        "Empty name passed to RE_RegisterSkin|Skin name exceeds MAX_GPATH|RE_RegisterSkin( 'b.skin' ) MAX_SKINS hit");
}

} // namespace
