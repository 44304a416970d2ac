#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "abi/mark_fragment.h"
#include "abi/orientation.h"
#include "abi/poly_vert.h"
#include "abi/ref_entity.h"
#include "abi/refdef.h"
#include "common/bytes.h"
#include "common/color.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/imports.h"
#include "engine/renderer/text/font.h"
#include "engine/renderer/world/light_grid.h"

/// The renderer's entry points. Each is the RE_ or R_ function of its name, and is documented there.
struct refexport_t {
    void (*Shutdown)(bool destroyWindow);
    bool (*BeginRegistration)(glconfig_t& config, glconfig2_t& config2);
    void (*EndRegistration)();

    int (*RegisterShader)(std::string_view name, int flags);
    int (*RegisterSkin)(std::string_view name);
    std::string_view (*GetShaderNameFromHandle)(int handle);
    void (*RemapShader)(std::string_view oldName, std::string_view newName, std::string_view timeOffset);
    void (*SetAltShaderTokens)(std::string_view tokens);
    bool (*LoadDynamicShader)(std::optional<std::string_view> name, std::optional<std::string_view> text);
    int (*GenerateTexture)(ByteSpan pixels, int width, int height);
    void (*GetTextureSize)(int handle, int& width, int& height);

    void (*LoadWorldMap)(std::string_view name);
    std::optional<std::string_view> (*GetEntityToken)();
    bool (*inPVS)(Vec3 p1, Vec3 p2);
    bool (*inPVVS)(Vec3 p1, Vec3 p2);
    std::optional<LightSample> (*LightForPoint)(Vec3 point);

    int (*RegisterModel)(std::string_view name);
    Bounds (*ModelBounds)(int handle);
    int (*LerpTag)(orientation_t& tag, const refEntity_t& entity, std::string_view tagName, int startIndex);
    int (*BoneIndex)(int handle, std::string_view boneName);

    int (*RegisterAnimation)(std::string_view name);
    bool (*CheckSkeleton)(refSkeleton_t& skel, int hModel, int hAnim);
    bool (*BuildSkeleton)(refSkeleton_t& skel, int anim, int startFrame, int endFrame, float frac, bool clearOrigin);
    bool (*BlendSkeleton)(refSkeleton_t& skel, const refSkeleton_t& blend, float frac);
    int (*AnimNumFrames)(int handle);
    int (*AnimFrameRate)(int handle);

    fontInfo_t* (*RegisterFont)(std::string_view name, int pointSize);
    void (*UnregisterFont)(fontInfo_t* font);
    const glyphInfo_t& (*Glyph)(fontInfo_t& font, std::string_view text);
    const glyphInfo_t& (*GlyphChar)(fontInfo_t& font, int codePoint);

    void (*BeginFrame)();
    void (*EndFrame)(int* frontEndMsec, int* backEndMsec);
    void (*Finish)();
    void (*TakeVideoFrame)(int width, int height, bool motionJpeg);
    void (*SetColor)(const Color::Color& color);
    void (*SetColorGrading)(int slot, int hShader);
    void (*SetClipRegion)(std::optional<Vec4> region);
    void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader);
    void (*RotatedPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                       float angle);
    void (*StretchPicGradient)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                               const Color::Color& gradientColor, int gradientType);
    void (*Polyies2D)(std::span<const polyVert_t> verts, int hShader); ///< RE_2DPolyies.
    void (*Polyies2DIndexed)(std::span<const polyVert_t> verts, std::span<const int> indexes, int translateX,
                             int translateY, int hShader); ///< RE_2DPolyiesIndexed.
    void (*ScissorEnable)(bool enable);
    void (*ScissorSet)(int x, int y, int w, int h);
    void (*SetMatrixTransform)(const Mat4& matrix);
    void (*ResetMatrixTransform)();

    void (*ClearScene)();
    void (*AddRefEntityToScene)(const refEntity_t& entity);
    void (*AddPolyToSceneVX)(int hShader, std::span<const polyVert_t> verts);
    void (*AddPolysToScene)(int hShader, int numVerts, std::span<const polyVert_t> verts, int numPolys);
    void (*AddDynamicLightToSceneVX)(Vec3 origin, float radius, float intensity, Vec3 color, int hShader, int flags);
    void (*AddDynamicLightToSceneG3A)(Vec3 origin, float radius, Vec3 color);
    void (*RenderScene)(const refdef_t& definition);
    int (*RegisterVisTest)();
    void (*AddVisTestToScene)(int hTest, Vec3 position, float depthAdjust, float area);
    float (*CheckVisibility)(int hTest);
    void (*UnregisterVisTest)(int hTest);
    int (*MarkFragments)(std::span<const Vec3> points, Vec3 projection, std::span<Vec3> pointBuffer,
                         std::span<markFragment_t> fragmentBuffer);

    void (*SendBotDebugDrawCommands)(Bytes commands);
};

/// Gives the renderer what it needs of the engine, and returns what it offers. Call it before anything else.
refexport_t GetRefAPI(const refimport_t& imports);
