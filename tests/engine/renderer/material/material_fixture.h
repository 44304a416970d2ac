#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/registry.h"
#include "support/core/log_capture.h"
#include "support/material/fake_assets.h"
#include "support/renderer/settings_guard.h"

/// A registry over fake assets. In the scripts of these tests, ';' stands for a line break. What a test changes of
/// the settings, the GL features, the built-in images and the registry is given back when it ends.
class MaterialTest : public testing::Test {
protected:
    MaterialTest() { Start(""); }

    void Start(std::string script) {
        std::replace(script.begin(), script.end(), ';', '\n');
        assets.files["scripts/test.shader"] = script;
        assets.Start();
        log.Clear();
    }

    /// The material "m" with this body, in a fresh registry.
    const shader_t& Build(const std::string& body, shaderType_t type = shaderType_t::STATIC_3D) {
        Start("m ;{ ;" + body + " ;} ;");
        return *R_FindShader("m", type, REGISTER_DEFAULT);
    }

    /// The only stage of a 2D material, which no depth companion has changed.
    const shaderStage_t& BuildStage(const std::string& lines) {
        return Build("{ ;map a ;" + lines + " ;}", shaderType_t::SCREEN_2D).stages.at(0);
    }

    /// Takes effect from the next Start.
    static void Set(std::string_view cvar, std::string_view value) {
        Cvar::SetValueForce(cvar, value);
        const bool reflections = glConfig2.reflectionMapping;
        R_RegisterSettings();
        glConfig2.reflectionMapping = reflections;
    }

    /// The first image of each bundle, with '-' for none.
    static std::string Images(const shaderStage_t& stage) {
        std::string names;
        for (const textureBundle_t& bundle : stage.bundle)
            names += (names.empty() ? "" : " ") + (bundle.image[0] ? bundle.image[0]->name : "-");
        return names;
    }

    /// The lines logged since the last call, without the mark of a warning, joined by '|'.
    std::string Messages() {
        constexpr std::string_view MARK = "^3Warn: ";
        std::string all;
        for (const std::string& line : log.Lines())
            all += (all.empty() ? "" : "|") + line.substr(line.starts_with(MARK) ? MARK.size() : 0);
        log.Clear();
        return all;
    }

private:
    /// Notes the built-in images and the registry before the assets change them, and gives them back after the
    /// settings are.
    struct Former {
        Former() : images(trImages), registry(std::exchange(trMaterials, {})) {}
        ~Former() {
            trImages = images;
            trMaterials = std::move(registry);
        }
        Former(const Former&) = delete;
        Former& operator=(const Former&) = delete;

        trImages_t images;
        MaterialRegistry registry;
    };

    Former former_;
    Testing::SettingsGuard settings_;

protected:
    Testing::LogCapture log;
    Testing::FakeAssets assets;
};

/// A row of a table: a piece of script, and what must hold for what it builds.
#define HOLDS(script, Type, condition)                  \
    {                                                   \
        script, [](const Type& s) { return condition; } \
    }

template <typename T>
struct ScriptCase {
    std::string script;
    bool (*holds)(const T&);
};
