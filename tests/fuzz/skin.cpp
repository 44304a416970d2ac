// Skin files.

#include "common/limits.h"
#include "engine/renderer/material/registry.h"
#include "fuzz/harness/fuzz.h"
#include "support/material/fake_assets.h"

void Fuzz::Run(ByteSpan input) {
    Testing::FakeAssets assets;
    assets.files["a.skin"] = AsText(input);
    assets.Start();

    const int handle = RE_RegisterSkin("a.skin");
    // Slot 1 is looked up even if the handle is 0: a skin without surfaces still takes its slot
    // but is not handed out. If the slot were missing, at() would throw.
    const skin_t& skin = trMaterials.skins.at(1);
    Check(handle == (skin.surfaces.empty() ? 0 : 1));
    Check(skin.surfaces.size() <= MAX_SKIN_SURFACES && skin.models.size() <= MAX_SKIN_MODELS);
    for (const skinSurface_t& surface : skin.surfaces)
        Check(surface.shader && surface.name.size() < MAX_GPATH);
}

std::vector<Bytes> Fuzz::Seeds() {
    // Covers both comment styles, a tag without a shader, a model entry and quoted names.
    return {ToBytes("head,models/head.tga // a\ntag_hand,\n/* b */ md3_hat,hat.md3\n\"two words\",\"missing\"\n")};
}
