#include "common/tokenizer.h"
#include "engine/renderer/material/registry.h"
#include "harness/bench.h"
#include "support/material/fake_assets.h"

namespace {

constexpr int FILES = 50;
constexpr int DEFINITIONS_PER_FILE = 100;

constexpr std::string_view DEFINITION = R"(
// A lit wall with a glow.
textures/set%d/wall%d
{
    wez_editorImage textures/set/wall_preview
    surfaceParm metal
    {
        diffuseMap textures/set/wall_d
        normalMap textures/set/wall_n
        specularMap textures/set/wall_s
    }
    {
        map textures/set/wall_glow
        blendFunc GL_ONE GL_ONE
        rgbGen wave sin 0.5 0.25 0 1.5
    }
}
)";

const Bench::Case scan("material-scan", 2.0, [] {
    Testing::FakeAssets assets;
    std::string whole;
    for (int file = 0; file < FILES; file++) {
        std::string& text = assets.files[Str::Format("scripts/set%d.shader", file)];
        for (int i = 0; i < DEFINITIONS_PER_FILE; i++)
            text += Str::Format(DEFINITION, file, i);
        whole += text;
    }

    auto index = [&] {
        assets.Start();
        Bench::Check(trMaterials.scripts.FindBody("textures/set0/wall99").has_value(), "a definition is missing");
    };
    auto tokenize = [&] {
        int braces = 0;
        for (TextCursor cursor(whole); !cursor.ended;)
            braces += COM_ParseExt2(cursor, true) == "{";
        Bench::Check(braces == 3 * FILES * DEFINITIONS_PER_FILE, "wrong number of tokens");
    };
    return Bench::Compare(index, tokenize);
});

} // namespace
