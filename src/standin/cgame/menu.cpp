#include "standin/cgame/menu.h"

#include "common/command_args.h"
#include "common/text.h"
#include "standin/cgame/browser.h"
#include "standin/cgame/canvas.h"
#include "standin/cgame/engine.h"
#include "standin/sdk/console.h"

namespace CGame::Menu {
namespace {

constexpr Color::Color BACKDROP{0.06f, 0.08f, 0.11f, 0.9f};
constexpr Color::Color ACCENT{0.96f, 0.72f, 0.32f};
constexpr Color::Color PLAIN{0.85f, 0.87f, 0.9f};
constexpr Color::Color FAINT{0.5f, 0.55f, 0.62f};
constexpr Color::Color ALARM{1, 0.45f, 0.4f};

struct Choice {
    std::string label;
    /// For the console. Without one, the choice just closes the menu.
    std::string command;
    /// Runs instead of a command, and leaves the menu open.
    void (*action)() = nullptr;
};

std::vector<Choice> choices;
size_t selected = 0;
Vec2 pointer{-1};
bool enabled = true;
bool playing = false;
bool openedInGame = false;
/// Whether the game has the keyboard: the window is focused and the console closed.
bool focused = false;
/// The server list shows instead of the main choices.
bool browsing = false;

bool IsOpen() {
    return enabled && (!playing || openedInGame);
}

void Browse() {
    browsing = true;
    Browser::Refresh();
}

void StopBrowsing() {
    browsing = false;
}

std::vector<Choice> ServerChoices() {
    std::vector<Choice> list;
    for (const Browser::Server& server : Browser::Servers())
        list.push_back({server.description, "connect " + server.address});
    list.push_back({"Refresh", "", Browse});
    list.push_back({"Back", "", StopBrowsing});
    return list;
}

std::vector<Choice> ChoicesIn(ConnectionState state) {
    if (state == ConnectionState::DISCONNECTED && browsing)
        return ServerChoices();
    if (state == ConnectionState::DISCONNECTED)
        return {{"Play in the yard", "map yard"}, {"Find servers", "", Browse}, {"Quit", "quit"}};
    if (state == ConnectionState::ACTIVE)
        return {{"Back to the game", ""}, {"Leave the game", "disconnect"}, {"Quit", "quit"}};
    return {{"Cancel", "disconnect"}};
}

std::string Status(const cgClientState_t& client) {
    const std::string_view server = Str::FromField(client.serverAddress);
    if (client.connectionState == ConnectionState::DISCONNECTED && browsing)
        return Str::Format("Servers that answered: %d", Browser::Servers().size());
    if (client.connectionState == ConnectionState::DISCONNECTED)
        return "A sample game for the Torvex engine";
    if (client.connectionState == ConnectionState::ACTIVE)
        return Str::Format("Playing on %s", server);
    if (client.connectionState == ConnectionState::DOWNLOADING)
        return "Downloading...";
    if (client.connectionState > ConnectionState::DOWNLOADING)
        return "Loading...";
    return Str::Format("Connecting to %s... %d", server, client.connectAttempts);
}

/// The layout is measured in characters.
Vec2 Place(float column, float row) {
    return Vec2(column, row) * Canvas::CharacterSize();
}

Canvas::Rect Row(size_t choice) {
    return {Place(5, 8 + 1.5f * static_cast<float>(choice)), Place(52, 1.5f)};
}

void OpenInGame(bool open) {
    openedInGame = open;
    selected = 0;
    ClaimInput();
}

void Choose() {
    const Choice choice = choices[selected];
    if (choice.action) {
        selected = 0;
        return choice.action();
    }
    browsing = false;
    OpenInGame(false);
    Execute(choice.command);
}

} // namespace

void Update(const cgClientState_t& client) {
    if (browsing && client.connectionState == ConnectionState::DISCONNECTED)
        Browser::Update();
    choices = ChoicesIn(client.connectionState);
    selected = std::min(selected, choices.size() - 1);
    if (playing != (client.connectionState == ConnectionState::ACTIVE)) {
        playing = !playing;
        OpenInGame(false);
    }
}

void Draw(const cgClientState_t& client) {
    if (!IsOpen())
        return;
    Canvas::Fill(Canvas::Window(), BACKDROP);
    Canvas::DrawText(Place(6, 3), "Graventhorpe", ACCENT, 2);
    Canvas::DrawText(Place(6, 5.5f), Status(client), FAINT);

    for (size_t i = 0; i < choices.size(); i++) {
        if (i == selected)
            Canvas::Fill(Row(i), ACCENT);
        Canvas::DrawText(Row(i).corner + Place(1, 0.25f), choices[i].label, i == selected ? Color::Black : PLAIN);
    }

    const Vec2 below = Row(choices.size()).corner + Place(1, 1);
    if (client.connectionState == ConnectionState::DISCONNECTED)
        Canvas::DrawText(below, Call<VM::GetCvarMsg>("com_errorMessage"), ALARM);
    else if (!playing)
        Canvas::DrawText(below, Str::FromField(client.serverMessage), PLAIN);
}

bool KeyDown(Keyboard::Key key) {
    if (enabled && playing && key == K_ESCAPE)
        OpenInGame(!openedInGame);
    else if (!IsOpen() || choices.empty())
        return false;
    else if (key == K_UPARROW || key == K_CONTROLLER_DPAD_UP)
        selected = (selected + choices.size() - 1) % choices.size();
    else if (key == K_DOWNARROW || key == K_CONTROLLER_DPAD_DOWN)
        selected = (selected + 1) % choices.size();
    else if (key == K_ENTER || key == K_CONTROLLER_A || (key == K_MOUSE1 && Row(selected).Contains(pointer)))
        Choose();
    else
        return false;
    return true;
}

void MouseMoved(Vec2 position) {
    pointer = position;
    for (size_t i = 0; i < choices.size(); i++) {
        if (Row(i).Contains(pointer))
            selected = i;
    }
}

void Disable() {
    enabled = false;
    ClaimInput();
}

void AddCommands() {
    // What a player would press, for the console and for tests.
    Module::AddCommand("menu.press", "presses keys in the menu: up, down, enter or escape", [](const Cmd::Args& args) {
        static const std::pair<std::string_view, int> KEYS[] = {
            {"up", K_UPARROW}, {"down", K_DOWNARROW}, {"enter", K_ENTER}, {"escape", K_ESCAPE}};
        for (int n = 1; n < args.Argc(); n++) {
            for (auto [name, key] : KEYS) {
                if (args.Argv(n) == name)
                    KeyDown(Keyboard::Key::FromKeynum(key));
            }
        }
    });
}

void ClaimInput() {
    Call<CG_KEY_SET_CATCHER>(IsOpen() ? KEYCATCH_UI_KEY | KEYCATCH_UI_MOUSE : 0);
    // The pointer turns the view only in play; the menu and the console need a cursor.
    Call<CG_SET_MOUSE_MODE>(focused && !IsOpen() ? MouseMode::RELATIVE : MouseMode::FREE_CURSOR);
}

void FocusChanged(bool focus) {
    focused = focus;
    ClaimInput();
}

} // namespace CGame::Menu
