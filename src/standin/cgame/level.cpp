/*
 * Loads one map and then turns its snapshots into a picture, sounds and a HUD. Frame picks the
 * moment for the given time and a camera, lets the entities fill the scene, and keeps the moment
 * in shown_ as the "before" of the next frame. What goes into the scene must be added before
 * RenderScene, and the HUD is drawn after it to lie on top.
 */
#include "standin/cgame/level.h"

#include "common/command_args.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "standin/cgame/canvas.h"
#include "standin/cgame/engine.h"
#include "standin/cgame/viewer.h"

namespace CGame {
namespace {

/// The game has no sides, so everyone plays in the first.
constexpr int TEAM = 1;
constexpr int MESSAGE_MILLISECONDS = 5000;

Camera EyesOf(const Game::PlayerState& player, bool demo) {
    Camera eyes{player.origin + Vec3(0, 0, player.viewHeight), player.viewAngles};
    // Turning does not wait for the server.
    if (!demo) {
        const auto [found, command] = Call<CG_GET_USER_CMD>(Call<CG_GET_CURRENT_CMD_NUMBER>());
        // Without a command to read, the angles of the snapshot stay.
        if (found)
            eyes.angles = Game::ViewAngles(player, command.angles);
    }
    return eyes;
}

} // namespace

Level::Level(int lastMessageNumber, const ConfigStrings& configStrings)
    : mapName_(Info_ValueForKey(configStrings[CS_SERVERINFO], "mapname")), snapshots_(lastMessageNumber) {
    Call<CG_R_LOAD_WORLD_MAP>(Str::Format("maps/%s.bsp", mapName_));
    Call<CG_REGISTER_BUTTON_COMMANDS>("attack,use");
    Call<CG_SET_USER_CMD_VALUE>(0, 0, 1.0f);
}

void Level::Frame(int time, bool demo) {
    // Runs before the early return below, so that messages are taken in even while there is no
    // moment to show.
    for (const std::string& command : snapshots_.Fetch())
        RunServerCommand(command, time);
    std::optional<Moment> now = snapshots_.At(time);
    if (!now)
        return;
    if (!shown_) {
        // With both moments equal, the first frame plays no old events.
        shown_ = now;
        Call<CG_ON_TEAM_CHANGED>(TEAM);
        Sys::Notice(Str::Format("Entered %s", mapName_));
    }

    const std::optional<Camera> fixed = Viewer::FixedCamera();
    const Camera camera = fixed ? *fixed : EyesOf(now->player, demo);
    ListenFrom(camera, now->player.clientNum);
    // Cleared even when the game is hidden, which silences its loops.
    Queue<CG_S_CLEAR_LOOPING_SOUNDS>();
    if (Viewer::ShowsGame()) {
        entities_.AddToScene(*now);
        entities_.PlaySounds(*shown_, *now);
    }
    Viewer::AddToScene();
    // The mask fits what the player can see from his place. A fixed camera stands elsewhere, so it
    // gets an empty one, which hides no area.
    RenderScene(camera, time, 0, fixed ? areaMask_t{} : now->areaMask);
    if (Viewer::ShowsGame())
        DrawHud(time);
    shown_ = std::move(now);
}

void Level::RunServerCommand(std::string_view text, int time) {
    const Cmd::Args args(text);
    if (args.Argv(0) == "print") {
        message_ = args.Argv(1);
        // A newer message replaces the one on show and starts its five seconds again.
        messageTime_ = time;
        Sys::Notice(message_);
    }
}

void Level::DrawHud(int time) const {
    const Vec2 middle = glm::floor(Canvas::Window().size / 2.0f);
    // Each reach is half a bar, so the crosshair is made of bars of 12 by 2 and 2 by 12 pixels.
    for (Vec2 reach : {Vec2(6, 1), Vec2(1, 6)})
        Canvas::Fill({middle - reach, 2.0f * reach}, {1, 1, 1, 0.7f});

    if (time - messageTime_ < MESSAGE_MILLISECONDS)
        Canvas::DrawText(Canvas::CharacterSize(), message_, Color::White);
}

} // namespace CGame
