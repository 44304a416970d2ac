// The client side of the sample game. The engine starts it afresh for the menu and for every map.

#include "abi/cgame_messages.h"
#include "standin/cgame/canvas.h"
#include "standin/cgame/engine.h"
#include "standin/cgame/level.h"
#include "standin/cgame/menu.h"
#include "standin/cgame/viewer.h"

namespace CGame {
namespace {

// Empty until EnterMap; without it DrawGame leaves the window black.
std::optional<Level> level;

// The canvas comes first, since all later layout depends on the window's size.
void StartInterface(const glconfig_t& config) {
    Canvas::Init(config);
    Viewer::AddCommands();
    Menu::ClaimInput();
}

void EnterMap(int lastMessageNumber, int, const glconfig_t&, const ConfigStrings& configStrings) {
    Queue<CG_S_BEGIN_REGISTRATION>();
    // The constructor of Level calls the engine directly, and those calls would overtake a start
    // of registration that still waited in the queue.
    Flush();
    level.emplace(lastMessageNumber, configStrings);
    Queue<CG_S_END_REGISTRATION>();
    Flush();
}

/// The engine leaves the last frame in the window.
void ClearScreen() {
    Canvas::Fill(Canvas::Window(), Color::Black);
}

// Does not flush: what it queues is left for the Flush that ends DrawInterface.
void DrawGame(int serverTime, bool demo) {
    ClearScreen();
    if (level)
        level->Frame(serverTime, demo);
}

void DrawInterface(const cgClientState_t& client) {
    const bool inMap = client.connectionState >= ConnectionState::LOADING;
    // In a map DrawGame has cleared the window already, and clearing again would paint over the
    // game.
    if (!inMap)
        ClearScreen();
    // Update comes before Draw, which shows the choices that Update makes.
    Menu::Update(client);
    Menu::Draw(client);
    if (!inMap)
        Viewer::DrawOwnScene();
    Viewer::DrawPictures();
    Flush();
}

} // namespace
} // namespace CGame

void Module::Serve(IPC::Dispatcher& message) {
    using namespace CGame;
    using namespace VM;
    const auto ignore = [](const auto&...) {};

    // The old ring has to go before any later message queues a call.
    message.On<CGameStaticInitMsg>([](int) { ForgetCommands(); });
    message.On<CGameRocketInitMsg>(StartInterface);
    message.On<CGameInitMsg>(EnterMap);
    message.On<CGameGetNetcodeTables>(Game::NetcodeTables);
    message.On<CGameShutdownMsg>(ignore);

    message.On<CGameDrawFrameMsg>(DrawGame);
    message.On<CGameRocketFrameMsg>(DrawInterface);

    // Repeats are refused, so that holding Escape does not open and close the menu over and over.
    message.On<CGameKeyDownEventMsg>([](Keyboard::Key key, bool repeat) { return !repeat && Menu::KeyDown(key); });
    message.On<CGameKeyUpEventMsg>(ignore);
    message.On<CGameCharacterEventMsg>(ignore);
    message.On<CGameMouseEventMsg>(ignore);
    message.On<CGameMousePosEventMsg>([](int x, int y) { Menu::MouseMoved({x, y}); });
    message.On<CGameFocusEventMsg>(Menu::FocusChanged);
    message.On<CGameConsoleLineMsg>(ignore);
}
