#include "abi/cgame_syscalls.h"
#include "common/scope_exit.h"
#include "engine/client/cgame/module_end.h"
#include "engine/client/cls.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/key_state.h"

using namespace CGameCall;
using Keyboard::Key;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

struct InputCalls : ModuleEnd {
    InputCalls() { keys.clear(); }
    ~InputCalls() override {
        Keyboard::ClearBindings();
        keys.clear();
        Cvar::SetValue("cl_consoleKeys", "hw:`");
    }
};

const Key F1 = Key::FromKeynum(K_F1);
const Key ENTER = Key::FromKeynum(K_ENTER);
const Key A = Key::FromScancode(4);

} // namespace

TEST_F(InputCalls, FindTheKeysOfATeamsBindingElseOfTheDefaultOne) {
    Keyboard::SetBinding(F1, 0, "+Attack");
    Keyboard::SetBinding(ENTER, 0, "+attack");
    Keyboard::SetBinding(ENTER, Keyboard::BIND_TEAM_HUMANS, "say hi");
    Keyboard::SetBinding(A, Keyboard::BIND_TEAM_HUMANS, "+ATTACK");

    EXPECT_THAT(Call<CG_KEY_GET_KEYS_FOR_BINDS>(2, std::vector<std::string>{"+attack", "say hi", "none"}),
                ElementsAre(UnorderedElementsAre(F1, A), ElementsAre(ENTER), IsEmpty()));
    EXPECT_THAT(Call<CG_KEY_GET_KEYS_FOR_BINDS>(0, std::vector<std::string>{"+attack"}),
                ElementsAre(UnorderedElementsAre(F1, ENTER)));
    for (int team : {-1, 4})
        EXPECT_THAT(Call<CG_KEY_GET_KEYS_FOR_BINDS>(team, std::vector<std::string>{"+attack", "x"}),
                    ElementsAre(IsEmpty(), IsEmpty()))
            << team;
}

// The console keys are the player's: the menu sets them (the system tests show that), a server's cgame reads them but
// may not change them.
TEST_F(InputCalls, ReadBackTheConsoleKeysThatAServersCGameMayNotSet) {
    Cvar::SetValue("cl_consoleKeys", "F1 \"char:$\" hw:`");
    Call<CG_KEY_SET_CONSOLE_KEYS>(std::vector<Key>{Key::FromCharacter('x')});
    EXPECT_TRUE(log.Contains("CGame VM may not change cl_consoleKeys"));
    EXPECT_THAT(Call<CG_KEY_GET_CONSOLE_KEYS>(), ElementsAre(F1, Key::FromCharacter('$'), Key::FromScancode(0x35)));
}

// A binding that a server's cgame sets is its own: it runs in cgame's environment when the key is pressed, and is not
// saved, whatever the connection's state at the call, as when the cgame answers its shutdown after the client has left
// the server. (The menu's, a start with no server, are the player's own choices: the system tests show that.)
TEST_F(InputCalls, SetBindingsOfValidKeysOnlyAsTheModulesWhateverTheConnectionSays) {
    for (const ConnectionState state : {ConnectionState::ACTIVE, ConnectionState::CONNECTING,
                                        ConnectionState::DISCONNECTED, ConnectionState::UNINITIALIZED}) {
        SCOPED_TRACE(static_cast<int>(state));
        const ScopedValue connected(cls.state, state);
        Call<CG_KEY_SET_BINDING>(ENTER, 1, std::string("say go"));
        Call<CG_KEY_SET_BINDING>(Key(), 0, std::string("say lost"));
        EXPECT_EQ(keys[ENTER].binding[1], "say go");
        const Keyboard::BindingMaker& maker = keys[ENTER].maker[1];
        EXPECT_EQ(maker.who, Trust::Maker::CGAME);
        EXPECT_EQ(maker.env ? maker.env->Module() : "", "CGame");
        EXPECT_EQ(Keyboard::BindingLines().size(), 1u);
        EXPECT_EQ(keys.size(), 1u);
        EXPECT_TRUE(log.Contains("Invalid key in SetBindingMsg"));
        Keyboard::ClearBindings();
    }
}

TEST_F(InputCalls, AnswerADownStateForEveryKeyAsked) {
    Keyboard::MarkKeyDown(ENTER);
    EXPECT_THAT(Call<CG_KEY_GET_DOWN_STATES>(std::vector<Key>{ENTER, Key(), F1}), ElementsAre(true, false, false));
    Call<CG_KEY_CLEAR_STATES>();
    EXPECT_THAT(Call<CG_KEY_GET_DOWN_STATES>(std::vector<Key>{ENTER}), ElementsAre(false));
    EXPECT_EQ(anykeydown, 0);
}

TEST_F(InputCalls, GiveTheUsCharacterOfAScancodeThatTheLayoutLeavesOpen) {
    EXPECT_EQ(Call<CG_KEY_GET_CHAR_FOR_SCANCODE>(4), 'a');
    EXPECT_EQ(Call<CG_KEY_GET_CHAR_FOR_SCANCODE>(0x28), 0);
    EXPECT_EQ(Call<CG_KEY_GET_CHAR_FOR_SCANCODE>(9999), 0);
}

TEST_F(InputCalls, RefuseAMouseModeOutsideTheTable) {
    Call<CG_SET_MOUSE_MODE>(static_cast<MouseMode>(-1));
    EXPECT_TRUE(log.Contains("Invalid mouse mode requested"));
}
