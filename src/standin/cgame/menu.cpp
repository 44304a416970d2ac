/*
 * Shows a list of choices and acts on the one selected. Update rebuilds the list from the
 * connection's state every frame; Draw, KeyDown and MouseMoved then work on that list, with the
 * selection kept as an index into it. IsOpen alone decides whether the menu shows, from three
 * flags, and whatever changes one of them must call ClaimInput afterwards so that the engine's
 * routing of keys and mouse agrees.
 */
#include "standin/cgame/menu.h"

#include <algorithm>
#include <chrono>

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
// Starts outside the window, so that no row holds it before the mouse has moved.
Vec2 pointer{-1};
// Only Disable changes it, and nothing sets it back.
bool enabled = true;
// Whether the connection was ACTIVE at the last Update, which spots a change by comparing the two.
bool playing = false;
bool openedInGame = false;
/// Whether the game has the keyboard: the window is focused and the console closed.
bool focused = false;
/// The server list shows instead of the main choices.
bool browsing = false;

bool IsOpen() {
    // Outside play the menu is open unless disabled; in play it needs openedInGame as well.
    return enabled && (!playing || openedInGame);
}

void Browse() {
    browsing = true;
    Browser::Refresh();
}

void StopBrowsing() {
    browsing = false;
    selected = 0;
}

// The browser keeps at most ten servers, so there are at most twelve rows with the two fixed ones
// at the end.
std::vector<Choice> ServerChoices() {
    std::vector<Choice> list;
    for (const Browser::Server& server : Browser::Servers())
        list.push_back({server.description, "connect " + server.address});
    list.push_back({"Refresh", "", Browse});
    list.push_back({"Back", "", StopBrowsing});
    return list;
}

// No state may yield an empty list: Update takes the size minus one, which would wrap round to a
// huge index.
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
    // The engine names its own server "loopback".
    if (client.connectionState == ConnectionState::ACTIVE && server == "loopback")
        return "Playing on this computer";
    if (client.connectionState == ConnectionState::ACTIVE)
        return Str::Format("Playing on %s", server);
    if (client.connectionState == ConnectionState::DOWNLOADING)
        return Str::Format("Downloading from %s...", server);
    // ACTIVE has returned above, so this covers only the stages between the download and play.
    if (client.connectionState > ConnectionState::DOWNLOADING)
        return "Loading...";
    return Str::Format("Connecting to %s... %d", server, client.connectAttempts);
}

/// The layout is measured in characters.
Vec2 Place(float column, float row) {
    return Vec2(column, row) * Canvas::CharacterSize();
}

// Serves both the drawing and the mouse, so the two cannot disagree. Rows touch without a gap:
// with characters of 18 by 36 pixels, choice 2 starts at (90, 396) and measures 936 by 54.
Canvas::Rect Row(size_t choice) {
    return {Place(5, 8 + 1.5f * static_cast<float>(choice)), Place(52, 1.5f)};
}

std::string Amount(double bytes) {
    // 1536 bytes read "1.5 KiB", and from 1048576 on the unit is MiB.
    return bytes < 1 << 20 ? Str::Format("%.1f KiB", bytes / (1 << 10)) : Str::Format("%.1f MiB", bytes / (1 << 20));
}

/// The pak that is being fetched, as the engine's download cvars told it when last asked.
struct Download {
    std::string name;
    double count = 0;
    // Stays 0 when the engine gives no number; then the amount shows without a total.
    double size = 0;
    std::chrono::steady_clock::time_point asked;
};

/// Asks the engine ten times a second, which is as often as a reader can follow the figures.
const Download& CurrentDownload() {
    constexpr std::chrono::milliseconds INTERVAL(100);
    static Download download;
    const auto now = std::chrono::steady_clock::now();
    // Each asking costs three calls that wait for the engine, so frames in between reuse the last
    // figures.
    if (now - download.asked < INTERVAL)
        return download;
    download = {.name = Call<VM::GetCvarMsg>("cl_downloadName"),
                .count = static_cast<double>(Str::ParseInt(Call<VM::GetCvarMsg>("cl_downloadCount")).value_or(0)),
                .size = static_cast<double>(Str::ParseInt(Call<VM::GetCvarMsg>("cl_downloadSize")).value_or(0)),
                .asked = now};
    return download;
}

/// A bar, the pak's name and how much of it has come. Returns the height taken.
float DrawDownload(Vec2 corner) {
    const Download& download = CurrentDownload();
    // Between two paks, and while the server sends the game state anew.
    if (download.name.empty())
        return 0;
    // Over HTTP the name is an address.
    const std::string_view file = std::string_view(download.name).substr(download.name.rfind('/') + 1);
    // 3 MiB of 12 give 0.25. An unknown size leaves the bar empty, and a count beyond the size
    // cannot push it past its end.
    const double share = download.size > 0 ? std::clamp(download.count / download.size, 0.0, 1.0) : 0;

    const Canvas::Rect bar{corner, Place(50, 0.5f)};
    Canvas::Fill(bar, FAINT);
    Canvas::Fill({bar.corner, {bar.size.x * share, bar.size.y}}, ACCENT);
    // The cast cuts the fraction off, so 99.9 percent reads 99 and 100 appears only once all has
    // come.
    const std::string amount = download.size > 0 ? Str::Format("%s of %s, %d%%", Amount(download.count),
                                                               Amount(download.size), static_cast<int>(share * 100))
                                                 : Amount(download.count);
    // The text starts one row below the corner, and the height adds one and a half rows to the
    // text's own, which leaves half a row free beneath. A long name that wraps makes it taller.
    return Place(0, 1.5f).y + Canvas::DrawText(corner + Place(0, 1), Str::Format("%s: %s", file, amount), PLAIN);
}

void OpenInGame(bool open) {
    openedInGame = open;
    selected = 0;
    // Must follow the change of openedInGame, which IsOpen reads.
    ClaimInput();
}

// Needs a filled list, which KeyDown checks. An action changes what is listed, so the selection
// returns to the top and the menu stays; a command first closes the menu and then goes to the
// console.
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
    // The servers are read before the choices are made from them, so that an answer shows in the
    // same frame.
    if (browsing && client.connectionState == ConnectionState::DISCONNECTED)
        Browser::Update();
    choices = ChoicesIn(client.connectionState);
    // The list may have shrunk: with index 5 and three choices left, the last one, 2, is selected.
    selected = std::min(selected, choices.size() - 1);
    // Entering or leaving play closes the in-game menu, so that it never carries over from one
    // game to the next.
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

    // The index one past the end gives the place just under the last row.
    Vec2 below = Row(choices.size()).corner + Place(1, 1);
    // The server's message moves down by the height of the bar, which is 0 between paks.
    if (client.connectionState == ConnectionState::DOWNLOADING)
        below.y += DrawDownload(below);
    if (client.connectionState == ConnectionState::DISCONNECTED)
        Canvas::DrawText(below, Call<VM::GetCvarMsg>("com_errorMessage"), ALARM);
    else if (!playing)
        Canvas::DrawText(below, Str::FromField(client.serverMessage), PLAIN);
}

bool KeyDown(Keyboard::Key key) {
    // Comes first because it must also work while the menu is closed. Any other key is then
    // refused and left to the engine.
    if (enabled && playing && key == K_ESCAPE)
        OpenInGame(!openedInGame);
    else if (!IsOpen() || choices.empty())
        return false;
    else if (key == K_ESCAPE && browsing)
        StopBrowsing();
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
        // On the border that two rows share, both contain the pointer and the lower one wins.
        if (Row(i).Contains(pointer))
            selected = i;
    }
}

void Disable() {
    enabled = false;
    ClaimInput();
}

void ClaimInput() {
    // With the menu closed the catcher is 0, which gives the keys back to the game.
    Call<CG_KEY_SET_CATCHER>(IsOpen() ? KEYCATCH_UI_KEY | KEYCATCH_UI_MOUSE : 0);
    // The pointer turns the view only in play; the menu and the console need a cursor.
    Call<CG_SET_MOUSE_MODE>(focused && !IsOpen() ? MouseMode::RELATIVE : MouseMode::FREE_CURSOR);
}

void FocusChanged(bool focus) {
    focused = focus;
    ClaimInput();
}

} // namespace CGame::Menu
