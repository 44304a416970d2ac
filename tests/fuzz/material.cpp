// A script file, through the index, the parser and finishing. The first byte chooses the features.

#include "engine/renderer/gl/config.h"
#include "engine/renderer/material/alternates.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/script_index.h"
#include "engine/renderer/material/settings.h"
#include "fuzz/harness/fuzz.h"
#include "support/material/fake_assets.h"
#include "support/temp_dir.h"

namespace {

// Holds for any material in the registry, whether its script was good, broken or absent.
void CheckFinished(const shader_t& shader) {
    // The sorted list and the material's own index must agree, or a lookup by sortedIndex would
    // give another material.
    Fuzz::Check(trMaterials.sortedShaders[shader.sortedIndex] == &shader);
    Fuzz::Check(shader.stages.size() <= 16 && shader.deforms.size() <= MAX_SHADER_DEFORMS);
    for (int handle : shader.altShaders)
        Fuzz::Check(handle >= 0 && handle < std::ssize(trMaterials.shaders));

    for (const shaderStage_t& stage : shader.stages) {
        // Both slots need an image in every stage, so one whose script names no glow map must have
        // been given a substitute.
        Fuzz::Check(stage.active && stage.bundle[BUNDLE_NORMAL].image[0] && stage.bundle[BUNDLE_GLOW].image[0]);
        for (const textureBundle_t& bundle : stage.bundle) {
            Fuzz::Check(bundle.texMods.size() <= MAX_TEXTURE_MODIFIERS);
            // The image array has a fixed place for each frame, and at() throws if numImages runs
            // past it.
            for (size_t frame = 0; frame < bundle.numImages; frame++)
                Fuzz::Check(bundle.image.at(frame));
        }
        // The value is dropped; the expression only has to evaluate without failing.
        RB_EvalExpression(stage.ifExp, 1, {});
    }
}

/// Each material of the stand-in paks' scripts, named "a" and followed by the rest of its file.
std::vector<std::string> ContentMaterials() {
    std::vector<std::string> materials;
    for (const char* file :
         {"base/scripts/lights.shader", "base/scripts/interface.shader", "yard/scripts/yard.shader"}) {
        const std::string text = Testing::ReadFile(Testing::SourcePath("src/standin/content/data/") + file);
        // Counts open braces. Text at depth 0 is a material's name, and anything deeper belongs to
        // a body.
        int depth = 0;
        for (size_t at = 0; at < text.size(); at++) {
            // Comments are passed over first, so a brace inside one does not change the depth.
            // Without a final newline, find gives npos and min turns that into the end of the
            // text.
            if (text.compare(at, 2, "//") == 0)
                at = std::min(text.find('\n', at), text.size());
            else if (text[at] == '{' || text[at] == '}')
                depth += text[at] == '{' ? 1 : -1;
            else if (depth == 0 && !Str::IsSpace(text[at])) {
                // Only the name is replaced: "lamp { ... }" becomes "a { ... }", with all later
                // materials still behind it. Stepping back to end - 1 lets the loop's increment
                // land on end, so a brace right after the name is still counted.
                const size_t end = text.find_first_of(" \t\r\n{", at);
                materials.push_back("a" + text.substr(end));
                at = end - 1;
            }
        }
    }
    return materials;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    if (input.empty())
        return;
    // Bits 0 to 4 are used. The seeds start with 0x1f, binary 11111, which turns every feature on.
    auto bit = [&input](int position) { return (std::to_integer<int>(input[0]) >> position & 1) != 0; };

    // Made anew for each input. The switches, tokens and script are all set before Start, so the
    // materials are loaded under this input's features.
    Testing::FakeAssets assets;
    glConfig2.normalMapping = bit(0);
    glConfig2.specularMapping = bit(1);
    glConfig2.reliefMapping = bit(2);
    glConfig2.reflectionMapping = bit(3);
    r_otMaterial.Set(bit(4));
    // The first seed's "when red b" and "when blue a" use these tokens, which makes two materials
    // that name each other.
    R_SetAltShaderTokens("red,blue");
    assets.extraMaps = {"alpha_norm", "alpha_gloss"};
    const std::string text(AsText(input.subspan(1)));
    assets.files["scripts/a.shader"] = text;
    assets.Start();

    // Read in one pass, a file gives what the two passes give.
    std::optional<ScriptFile> plain;
    // CANNOT_TELL leaves nothing to compare. With any other judgement, both readers must agree on
    // whether the file is good.
    if (const ScriptFile::Judgement judgement = ScriptFile::ReadPlain(text, plain);
        judgement != ScriptFile::Judgement::CANNOT_TELL) {
        std::optional<ScriptFile> any = ScriptFile::ReadAny(text);
        Fuzz::Check(any.has_value() == plain.has_value());
        if (any) {
            // Moving out of plain relies on the check above: any holds a value here, so plain does
            // too.
            ScriptIndex onePass, twoPasses;
            onePass.Add(*std::move(plain));
            twoPasses.Add(*std::move(any));
            Fuzz::Check(onePass.Definitions() == twoPasses.Definitions());
            // Besides likely names, braces and joined text are looked up, where the two readers
            // could split words differently. Finding nothing must agree as well.
            for (const char* name : {"a", "b", "1", "{", "}", "a{"})
                Fuzz::Check(onePass.FindBody(name) == twoPasses.FindBody(name));
        }
    }

    // The same script is looked up as three types, as finishing may depend on the type. The loop
    // after it also covers materials that these lookups brought in, such as alternates.
    for (shaderType_t type : {shaderType_t::STATIC_3D, shaderType_t::SCREEN_2D, shaderType_t::LIGHT})
        R_FindShader("a", type, REGISTER_DEFAULT);
    for (const auto& shader : trMaterials.shaders)
        CheckFinished(*shader);
}

std::vector<Bytes> Fuzz::Seeds() {
    std::vector<Bytes> seeds;
    // The element is a std::string so that '\x1f' + script joins text; with a plain char pointer
    // it would move the pointer instead.
    for (std::string script : {
             "table t { snap { 0, 1 } }\na {\ncull none sort far\nwhen red b\n{\nmap alpha\nif t[time] > 0\n}\n"
             "{\nmap $lightmap\nblend filter\n}\n}\nb {\nimplicitMask -\nwhen blue a\n}",
             "a {\ndiffuseMap d\nbumpMap n\nspecularMap s\nglowMap g\notreflectcube r\nlightFalloffImage z\n}",
             "a {\nskyparms box 0 -\ng3map_sun 1 1 1 1 0 0\nfogParms ( 1 1 1 ) 9\nsurfaceParm fog\nportal 1\n"
             "deform wave 1 sin 0 1 0 1\ndeform bulge 1 1 1\notoffsetmapping - 1 match 1\n}",
             "a {\n{\nanimMap 1 x y\nrgbGen const ( 1 1 1 )\nalphaFunc GT0\ntcMod turb 0 1 0 1\nscale 1, time\n}\n"
             "{\nstage liquidMap\nclampmap x\nnormalFormat X -Y Z\ncolor 1, 2\nblend GL_ONE, GL_ONE\ndepthFade 1\n}\n"
             "{\ndiffuseMap d\nnormalHeightMap n\nphysicalMap p\ntcGen lightmap\nalphaGen wave noise 0 1 0 1\n}\n}",
             "a {\ndeform move 1e99 0 0 sin 0 1 0 1\ndeform wave 2\n{\nvideoMap intro\nalphaGen portal 9\n}\n"
             "{\nvideoMap video/intro.roq\nstage reflectionMap\n}\n}",
         })
        seeds.push_back(ToBytes('\x1f' + script));
    for (const std::string& script : ContentMaterials())
        seeds.push_back(ToBytes('\x1f' + script));
    return seeds;
}
