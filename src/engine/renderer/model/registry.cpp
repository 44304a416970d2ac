/*
 * Keeps the table of models, in which a handle is an entry's position. Registering searches the
 * names first and loads only a new one; its entry stays even if loading fails, so the same name
 * later gives 0 without another read. Lookups by handle fall back to entry 0, so R_InitModels must
 * run before them.
 */
#include "engine/renderer/model/registry.h"

#include "common/limits.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/loading.h"

trModels_t trModels;

void R_InitModels() {
    trModels = {};
    // Takes index 0, which leaves 0 free to mean failure in RE_RegisterModel.
    R_AllocModel("");
    R_InitAnimations();
}

model_t* R_AllocModel(std::string_view name) {
    if (trModels.models.size() == MAX_MOD_KNOWN)
        return nullptr;

    model_t& model = trModels.models.emplace_back();
    model.name = name;
    model.index = static_cast<int>(trModels.models.size() - 1);
    return &model;
}

int RE_RegisterModel(std::string_view name) {
    if (name.empty()) {
        Log::Notice("RE_RegisterModel: NULL name");
        return 0;
    }
    if (name.size() >= MAX_GPATH) {
        Log::Notice("Model name exceeds MAX_GPATH");
        return 0;
    }

    for (const model_t& model : trModels.models) {
        if (model.index > 0 && model.name == name)
            return model.type == MOD_BAD ? 0 : model.index;
    }

    // The entry also remembers a failure.
    model_t* model = R_AllocModel(name);
    if (!model) {
        Log::Warn("RE_RegisterModel: R_AllocModel() failed for '%s'", name);
        return 0;
    }
    // From then on loading also makes GPU buffers, which needs the GL context on this thread.
    if (trModels.registered)
        GLimp_AwaitRenderThread();
    return R_LoadModel(*model) ? model->index : 0;
}

model_t* R_GetModelByHandle(int handle) {
    if (handle < 0 || handle >= std::ssize(trModels.models)) {
        Log::Warn("R_GetModelByHandle: index=%d out of range", handle);
        handle = 0;
    }
    return &trModels.models[handle];
}

Bounds R_ModelBounds(int handle) {
    const model_t& model = *R_GetModelByHandle(handle);
    return model.type == MOD_BAD ? Bounds{} : model.bounds;
}
