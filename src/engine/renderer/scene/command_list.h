#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "engine/renderer/scene/render_commands.h"

inline constexpr size_t MAX_RENDER_COMMAND_BYTES = 2 << 20;

/// A sequence of commands of the given types. Each type has an array of its own, so that small commands stay small
/// beside large ones. It keeps its memory, so that a frame like the last allocates nothing.
template <typename... Commands>
class TypedCommandList {
public:
    /// False, and nothing is added, when the list is full. There is always room for the swap that ends a frame.
    template <typename Command>
    bool Add(const Command& command) {
        constexpr size_t SIZE = sizeof(Command) + sizeof(Kind);
        if (used_ + SIZE > MAX_RENDER_COMMAND_BYTES - SWAP_ROOM && !std::is_same_v<Command, SwapBuffersCommand>)
            return false;

        std::get<std::vector<Command>>(commands_).push_back(command);
        order_.push_back(KindOf<Command>());
        used_ += SIZE;
        return true;
    }

    /// Calls `visit` with each command in turn.
    template <typename Visitor>
    void ForEach(Visitor visit) const {
        std::tuple<const Commands*...> next{std::get<std::vector<Commands>>(commands_).data()...};
        for (const Kind kind : order_)
            (void)((kind == KindOf<Commands>() && (visit(*std::get<const Commands*>(next)++), true)) || ...);
    }

    size_t Size() const { return order_.size(); }

    void Clear() {
        (std::get<std::vector<Commands>>(commands_).clear(), ...);
        order_.clear();
        used_ = 0;
    }

private:
    using Kind = uint8_t;
    static constexpr size_t SWAP_ROOM = 16;

    /// The place of a type among Commands.
    template <typename Command>
    static consteval Kind KindOf() {
        constexpr bool MATCHES[] = {std::is_same_v<Command, Commands>...};
        Kind kind = 0;
        while (!MATCHES[kind])
            kind++;
        return kind;
    }

    std::tuple<std::vector<Commands>...> commands_;
    std::vector<Kind> order_;
    size_t used_ = 0;
};

using CommandList =
    TypedCommandList<StretchPicCommand, SetColorCommand, Poly2dIndexedCommand, Poly2dCommand, RotatedPicCommand,
                     GradientPicCommand, ScissorSetCommand, SetMatrixTransformCommand, ResetMatrixTransformCommand,
                     SetColorGradingCommand, SetupLightsCommand, ClearBufferCommand, PreparePortalCommand,
                     FinalisePortalCommand, DrawViewCommand, RenderPostProcessCommand, DrawBufferCommand,
                     SwapBuffersCommand, RenderFinishCommand, ScreenshotCommand, VideoFrameCommand>;

/// The list that the main thread is filling. It runs at the end of the frame, or at GLimp_AwaitRenderThread.
///
///     R_CommandList().Add(DrawViewCommand{{tr.refdef, tr.viewParms}, depthPass});
CommandList& R_CommandList();
