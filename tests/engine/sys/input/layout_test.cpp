/*
 * Checks key names and key events on a real X keyboard layout that differs from the US one. On a
 * French keyboard, A and Q change places, so a key's position and the character it types are told
 * apart. The fixture switches the display's layout before SDL's video starts and reads the map,
 * and puts both back afterwards. The last test sends a key press through the X server and follows
 * it to the engine's event queue.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include "common/format.h"
#include "engine/core/event_queue.h"
#include "engine/core/frame_state.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"
#include "support/virtual_display.h"

using Keyboard::Key;
using Keyboard::KeyToString;
using Keyboard::StringToKey;
using testing::ElementsAre;

namespace {

void RunProgram(std::vector<std::string> command) {
    const Testing::ChildProcess program({.command = std::move(command)});
    // A failure ends this function alone; the test is marked as failed, but its caller goes on.
    ASSERT_EQ(program.Wait(), 0) << program.Output();
}

/// A virtual display with a French keyboard, on which video is up.
class FrenchLayout : public testing::Test {
protected:
    void SetUp() override {
        const Testing::VirtualDisplay& display = Testing::UseVirtualDisplay();
        RunProgram({"setxkbmap", "-display", display.Name(), "-layout", "fr"});
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    /// The display, and the map that SDL keeps once video is down, go back to the layout that other tests read.
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        RunProgram({"setxkbmap", "-display", Testing::UseVirtualDisplay().Name(), "-layout", "us"});
        // Starting video gives SDL its default map again, which the dummy driver leaves as it is.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Testing::UseVirtualDisplay();
    }
};

// The key in Q's place types 'a' here. A bare "a" follows the layout to that key, "hw:a" means the
// place of A on a US keyboard, and "char:a" is the character itself. `ExtraInfoKeyString` adds the
// typed character where it differs from the name, so B gets no addition.
TEST_F(FrenchLayout, ReadsABareCharacterAsTheKeyThatTypesIt) {
    const Key q = Key::FromScancode(SDL_SCANCODE_Q);
    EXPECT_EQ(StringToKey("a"), q);
    EXPECT_EQ(StringToKey("hw:a"), Key::FromScancode(SDL_SCANCODE_A));
    EXPECT_EQ(StringToKey("char:a"), Key::FromCharacter('a'));
    EXPECT_EQ(KeyToString(q), "hw:q");
    EXPECT_EQ(ExtraInfoKeyString(q), "hw:q (a)");
    EXPECT_EQ(ExtraInfoKeyString(Key::FromScancode(SDL_SCANCODE_B)), "hw:b");
}

// Scancodes need their prefix here: Q written as a bare "q" would read back as the key that types
// 'q', which is in A's place.
TEST_F(FrenchLayout, ReadsBackEveryNameThatItWrites) {
    for (int id = 1; id <= Key::MAX_SCANCODE; id++)
        ASSERT_EQ(StringToKey(KeyToString(Key::FromScancode(id))), Key::FromScancode(id)) << id;
    for (int id = ' '; id <= 0x2FFFF; id++) {
        if (const Key key = Key::FromCharacter(id); key.IsValid()) {
            ASSERT_EQ(StringToKey(KeyToString(key)), key) << id;
        }
    }
}

std::vector<std::string> KeyEvents() {
    std::vector<std::string> lines;
    while (const std::unique_ptr<Sys::EventBase> event = Com_TakeEvent()) {
        if (event->type == Sys::EventType::KEY) {
            const auto& key = event->As<Sys::KeyEvent>();
            // Both identities are written in the order they have in the event, since that order
            // differs between press and release.
            lines.push_back(Str::Format("%s %s %s", key.down ? "down" : "up", KeyToString(key.keyIds[0]),
                                        KeyToString(key.keyIds[1])));
        } else if (event->type == Sys::EventType::CHAR) {
            lines.push_back(Str::Format("char %d", event->As<Sys::CharEvent>().ch));
        }
    }
    return lines;
}

TEST_F(FrenchLayout, GivesBothIdentitiesOfATypedLetter) {
    Com_RegisterFrameCvars();
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(window) << SDL_GetError();
    IN_Init(window);
    // Key events go to the window with the focus.
    SDL_SetWindowInputFocus(window);
    SDL_PumpEvents();
    RunProgram({"xdotool", "key", "--clearmodifiers", "q"});

    std::vector<std::string> events;
    // Only a failing test waits the whole minute.
    for (int tries = 0; events.size() < 3 && tries < 600; tries++) {
        // With a null pointer, SDL waits but leaves the event in its queue for `IN_Frame`. 600
        // tries of 100 ms make the minute.
        SDL_WaitEventTimeout(nullptr, 100);
        IN_Frame(false);
        for (std::string& line : KeyEvents())
            events.push_back(std::move(line));
    }
    // The key that types 'q' sits in A's place. The press names the character first and the
    // release the position first; between them comes the typed character, 113, which is 'q'.
    EXPECT_THAT(events, ElementsAre("down char:q hw:a", "char 113", "up hw:a char:q"));
    IN_Shutdown();
    SDL_DestroyWindow(window);
}

} // namespace
