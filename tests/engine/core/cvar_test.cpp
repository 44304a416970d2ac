#include "engine/core/cvar.h"

#include <gmock/gmock.h>

#include "common/command_args.h"
#include "common/format.h"
#include "common/scope_exit.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/delay.h"
#include "engine/core/legacy_cvar.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/core/module_environment.h"

namespace {

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

template <typename T>
void ExpectParses(std::initializer_list<std::pair<const char*, T>> accepted,
                  std::initializer_list<const char*> refused) {
    for (const auto& [text, value] : accepted)
        EXPECT_EQ(Cvar::ValueType<T>::Parse(text), value) << text;
    for (const char* text : refused)
        EXPECT_EQ(Cvar::ValueType<T>::Parse(text), std::nullopt) << text;
}

/// Whether anything has asked for the configuration file to be rewritten since the last call.
bool TakeRewriteRequest() {
    return std::exchange(cvar_modifiedFlags, 0) & Cvar::ARCHIVE_FLAGS;
}

TEST(TypedCvar, ParsesByItsType) {
    ExpectParses<bool>({{"1", true}, {"enable", true}, {"off", false}, {"no", false}}, {"", "On", " 1", "2"});
    ExpectParses<int>({{"+5", 5}, {"-2147483648", INT32_MIN}}, {"", "-", "+-1", "2147483648", "5 ", "0x10", "1.5"});
    ExpectParses<float>({{"1.5abc", 1.5f}, {" 2", 2.f}, {"0x10", 16.f}}, {"", "abc", "1e39", "inf", "nan"});
    ExpectParses<unsigned long>({{"12abc", 12}}, {"", "-1", "+1", " 1", "18446744073709551616"});
}

TEST(TypedCvar, RefusalsLeaveTheValue) {
    const CvarGuard cvars;
    const struct {
        const char* name;
        int flags;
        const char *text, *message;
    } cases[] = {
        {"t.rom", Cvar::READ_ONLY, "1", "t.rom is read only."},
        {"t.start", Cvar::SET_AT_START, "1", "t.start can only be set at program initalization."},
        {"t.cheat", Cvar::CHEAT, "1", "t.cheat is cheat-protected."},
        {"t.range", Cvar::NONE, "2", "Value '2^*' is not valid for cvar t.range: 2 is not between 0 and 1"},
        {"t.type", Cvar::NONE, "z",
         "Value 'z^*' is not valid for cvar t.type: value \"z^*\" is not of type 'float' as expected"},
    };
    Cvar::SetValueForce("sv_cheats", "0");
    for (const auto& [name, flags, text, message] : cases) {
        Cvar::Range<Cvar::Cvar<float>> cvar(name, "", flags, 0.1f, 0, 1);
        EXPECT_EQ(RunCommands(Str::Format("set %s %s", name, text)), message);
        EXPECT_EQ(cvar.Get(), 0.1f);
        EXPECT_EQ(Cvar::GetValue(name), "0.1");

        Cvar_Set(name, text);
        EXPECT_EQ(cvar.Get() == 1, bool(flags & (Cvar::READ_ONLY | Cvar::SET_AT_START))) << name;
    }
    Cvar::SetValueForce("sv_cheats", "1");
}

TEST(TypedCvar, TakesOverAValueThatWasSetEarlier) {
    RunCommands("set Early.kept 7; set early.refused 99; set early.rom 7");
    Cvar::Range<Cvar::Cvar<int>> kept("early.kept", "a count", Cvar::NONE, 1, 0, 10);
    Cvar::Range<Cvar::Cvar<int>> refused("early.refused", "", Cvar::NONE, 2, 0, 10);
    Cvar::Cvar<int> rom("early.rom", "", Cvar::READ_ONLY, 3);
    EXPECT_EQ(std::tuple(kept.Get(), refused.Get(), rom.Get()), std::tuple(7, 2, 3));
    EXPECT_EQ(Cvar::GetValue("early.refused"), "99");
    EXPECT_EQ(RunCommands("early.KEPT"),
              R"("early.KEPT" - "7^*" - int - a count - between 0 and 10 ^*- default: "1^*")");

    // Latching tests a change against the current value, which here is the default and not the saved text.
    Cvar::Latch(refused);
    refused.Set(5);
    EXPECT_EQ(refused.Get(), 2);
}

TEST(TypedCvar, HasOneOwnerAtATime) {
    const CvarGuard cvars(true);
    const LogCapture log;
    {
        Cvar::Cvar<int> owner("owned", "", Cvar::READ_ONLY, 1);
        { const Cvar::Cvar<int> rival("OWNED", "", Cvar::NONE, 2); }
        EXPECT_EQ(log.Text(), "^3Warn: Cvar OWNED cannot be registered twice");
        EXPECT_EQ(Cvar_Get("owned", "9", Cvar::NONE)->intValue, 1);
        Cvar::SetValueForce("owned", "3");
        EXPECT_EQ(owner.Get(), 3);
    }
    EXPECT_EQ(RunCommands("owned text ignored; echo $owned$"), "text ");
}

TEST(TypedCvar, WrappersSeeOnlyAcceptedValues) {
    const CvarGuard cvars;
    Cvar::Modified<Cvar::Range<Cvar::Cvar<int>>> watched("watched", "", Cvar::NONE, 1, 0, 5);
    EXPECT_EQ(watched.TakeModifiedValue(), 1);
    watched.Set(6);
    RunCommands("watched 6");
    EXPECT_EQ(watched.TakeModifiedValue(), std::nullopt);
    watched.Set(1);
    EXPECT_EQ(watched.TakeModifiedValue(), 1);

    static std::vector<bool> calls;
    calls.clear();
    Cvar::Callback<Cvar::Cvar<bool>> called("called", "", Cvar::NONE, false, [](bool on) { calls.push_back(on); });
    RunCommands("called yes; called maybe; called 0");
    EXPECT_THAT(calls, testing::ElementsAre(true, false));
}

TEST(CvarLatch, HoldsATypedChangeUntilTheOwnerTakesItButSavesItAtOnce) {
    const CvarGuard cvars;
    Cvar::Cvar<int> cvar("latched", "size", Cvar::ARCHIVE, 1);
    Cvar::Latch(cvar);
    TakeRewriteRequest();

    EXPECT_EQ(RunCommands("latched 7"), "The change to latched will take effect after restart.");
    EXPECT_TRUE(TakeRewriteRequest());
    EXPECT_THAT(Cvar::ArchiveText(), HasSubstr("seta latched 7\n"));
    EXPECT_THAT(RunCommands("latched"), HasSubstr(R"("1^*" - int - size - latched value "7^*")"));

    EXPECT_EQ(RunCommands("latched 1"), "");
    EXPECT_TRUE(TakeRewriteRequest());
    Cvar::Latch(cvar);
    RunCommands("latched 8; latched 9");
    EXPECT_EQ(cvar.Get(), 1);
    Cvar::Latch(cvar);
    EXPECT_EQ(cvar.Get(), 9);
}

TEST(CvarLatch, HoldsACStyleChangeUntilTheNextRegistration) {
    const CvarGuard cvars(true);
    const cvar_t* cvar = Cvar_Get("old", "1", Cvar::LEGACY_LATCH | Cvar::ARCHIVE);
    EXPECT_EQ(RunCommands("old 2"), "The change to old will take effect after restart.");
    EXPECT_EQ(cvar->intValue, 1);
    EXPECT_THAT(Cvar::ArchiveText(), HasSubstr("seta old 2\n"));
    EXPECT_THAT(RunCommands("old"), HasSubstr(R"("1^*" - latched value "2^*")"));

    TakeRewriteRequest();
    RunCommands("old 1");
    EXPECT_EQ(cvar->latchedText, std::nullopt);
    EXPECT_TRUE(TakeRewriteRequest());

    RunCommands("old 3");
    EXPECT_EQ(Cvar_Get("OLD", "1", Cvar::NONE), cvar);
    EXPECT_EQ(cvar->intValue, 3);
}

// A latched change that a test made takes no effect after it: the mirror goes back to what it had, now and pending,
// whether the cvar was there before the test or not.
TEST(CvarGuard, GivesALatchedCStyleCvarBackItsCurrentText) {
    const CvarGuard outer(true);
    const cvar_t* before = Cvar_Get("guarded.before", "1", Cvar::LEGACY_LATCH);
    RunCommands("guarded.before 4");
    const cvar_t* made = nullptr;
    {
        const CvarGuard inner;
        RunCommands("guarded.before 2; set guarded.made 2");
        made = Cvar_Get("guarded.made", "1", Cvar::LEGACY_LATCH);
        Cvar_Get("guarded.before", "1", Cvar::LEGACY_LATCH);
        RunCommands("guarded.made 3");
        ASSERT_EQ(std::tuple(before->text, made->text, made->latchedText), std::tuple("2", "2", "3"));
    }
    EXPECT_EQ(std::tuple(before->text, before->intValue, before->latchedText), std::tuple("1", 1, "4"));
    EXPECT_EQ(Cvar::GetValue("guarded.before"), "4");
    EXPECT_EQ(std::tuple(made->text, made->intValue, made->latchedText), std::tuple("1", 1, std::nullopt));
    EXPECT_EQ(Cvar::GetValue("guarded.made"), "1");
    EXPECT_THAT(RunCommands("guarded.before"), HasSubstr(R"("1^*" - latched value "4^*")"));
}

TEST(CvarCheats, TurningThemOffResetsValuesAndPendingValues) {
    const CvarGuard cvars(true);
    Cvar::Cvar<int> plain("cheat.plain", "", Cvar::CHEAT, 1), latched("cheat.latched", "", Cvar::CHEAT, 1);
    Cvar::Latch(latched);
    Cvar_Get("cheat.old", "1", Cvar::CHEAT | Cvar::LEGACY_LATCH);
    RunCommands("cheat.plain 2; cheat.latched 2; cheat.old 2; set cheat.late 2");

    Cvar::SetValueForce("sv_cheats", "0");
    Cvar::Latch(latched);
    EXPECT_EQ(plain.Get(), 1);
    EXPECT_EQ(latched.Get(), 1);
    for (const char* name : {"cheat.old", "cheat.late"})
        EXPECT_EQ(Cvar_Get(name, "1", Cvar::CHEAT)->text, "1") << name;
    Cvar::SetValueForce("sv_cheats", "1");
}

TEST(LegacyCvar, MirrorsEveryChange) {
    const CvarGuard cvars(true);
    cvar_t* cvar = Cvar_Get("mirror", "1.5", Cvar::NONE);
    EXPECT_EQ(std::tuple(cvar->floatValue, cvar->intValue, cvar->modified), std::tuple(1.5f, 1, true));

    RunCommands("setu mirror bob");
    cvar->modified = false;
    cvar_modifiedFlags = 0;
    RunCommands("mirror Bob; mirror Bob");
    EXPECT_EQ(std::tuple(cvar->text, cvar->intValue, cvar->modified), std::tuple("Bob", 0, true));
    // The log capture's own setting is the engine's.
    EXPECT_EQ(cvar_modifiedFlags, Cvar::USER_INFO);
    EXPECT_THAT(Cvar_InfoString(Cvar::USER_INFO, false), HasSubstr(R"(\mirror\Bob)"));
    EXPECT_THAT(Cvar_InfoString(Cvar::SERVER_INFO, false), Not(HasSubstr("mirror")));

    Cvar_Reset("mirror");
    EXPECT_EQ(cvar->text, "1.5");
}

TEST(CvarArchive, RestoresWhatWasSaved) {
    const CvarGuard cvars(true);
    const std::string awkward = R"(a "b"; $c$ // \)";
    Cvar_Get("saved.temporary", "1", Cvar::TEMPORARY | Cvar::ARCHIVE);
    Cvar_Get("saved.untouched", "1", Cvar::ARCHIVE);
    RunCommands("seta saved.empty; seta saved.reset 1; reset saved.reset; seta saved.text " + Cmd::Escape(awkward));
    EXPECT_EQ(RunCommands("seta saved.temporary 2"), "Cvar 'saved.temporary' is temporary and will not be archived");

    const std::string archive = Cvar::ArchiveText();
    for (const char* name : {"saved.temporary", "saved.untouched", "saved.reset"})
        EXPECT_THAT(archive, Not(HasSubstr(name)));
    RunCommands("saved.empty 1; saved.text 1\n" + archive);
    EXPECT_EQ(Cvar::GetValue("saved.empty"), "");
    EXPECT_EQ(Cvar::GetValue("saved.text"), awkward);
}

TEST(CvarCommands, RefuseBadNamesAndLeaveOtherCommandsAlone) {
    EXPECT_EQ(RunCommands(R"(set "a b" 1; seta "" 1; reset nonesuch)"),
              "Invalid cvar name 'a b'\nInvalid cvar name ''\nCvar 'nonesuch' doesn't exist");
    EXPECT_EQ(Cvar_Get("+a", "", Cvar::NONE), nullptr);

    RunCommands("set vstr 1; set vstr 2");
    EXPECT_EQ(RunCommands("listCmds vstr"), "  vstr executes a variable command\n1 commands");
}

TEST(CvarCommands, ListFlagsAndDescriptions) {
    Cvar::Cvar<bool> all("list.all", "everything", 0xFFFF & ~(Cvar::USER_CREATED | Cvar::SECRET), true);
    RunCommands("seta list.b a  b");
    EXPECT_EQ(RunCommands("listCvars LIST."),
              "  list.all SsURITLC_ \"on^*\" - bool - everything\n"
              "  list.b   _____A__? \"a b^*\"\n"
              "2 cvars");
    EXPECT_EQ(RunCommands("listCvars -R li*.b"), "  list.b _____A__? \"a b^^*\"\n1 cvars");
}

} // namespace

namespace {

using ModuleEnvironment = Testing::StandInModuleEnvironment;
using Trust::Maker;

Cvar::Cvar<int> guarded("test.guarded", "", Cvar::NONE, 1);
Cvar::Cvar<int> games("test.games", "", Cvar::GAME, 1);
Cvar::Cvar<std::string> secret("test.secret", "", Cvar::SECRET, "");

/// A start that no other test has had, since a start's budget lasts for the run.
uint64_t NewStart() {
    static uint64_t last = 1 << 20;
    return ++last;
}

/// Runs the text in the environment and all that follows from it.
void RunIn(Cmd::Environment& env, std::string_view text) {
    Cmd::BufferCommandTextInternal(text, false, &env, true);
    Cmd::ExecuteCommandBuffer();
    Cmd::RunDelayedCommands();
    Cmd::RunDelayedCommands();
    Cmd::ExecuteCommandBuffer();
}

} // namespace

// A module may change only what is its own or a game's, by any command, nor by one that follows from its own; the user
// may. Each attempt is one warning.
TEST(CvarModuleRules, KeepTheEnginesOwnFromModules) {
    const CvarGuard cvars;
    ModuleEnvironment module("Test");
    RunCommands(R"(set test.chain "set test.guarded 5")");
    for (const char* command : {"set test.guarded 2", "seta test.guarded 2", "setu test.guarded 2",
                                "reset test.guarded", "test.guarded 2", "toggle test.guarded", "cycle test.guarded 0 9",
                                "math test.guarded + 1", "vstr test.chain", "delay 1f set test.guarded 5"}) {
        SCOPED_TRACE(command);
        const LogCapture log;
        RunIn(module, command);
        EXPECT_EQ(guarded.Get(), 1);
        EXPECT_EQ(Cvar::GetFlags("test.guarded"), Cvar::NONE);
        EXPECT_EQ(log.Count("Warn: CGame VM may not change test.guarded: "), 1) << log.Text();
    }
    EXPECT_FALSE(Cvar::AddFlags("test.guarded", Cvar::ARCHIVE, Maker::CGAME));
    RunCommands("set test.guarded 3");
    EXPECT_EQ(guarded.Get(), 3);
}

// To a game's cvar that it did not make a module adds only what saves it, by its call or by "setu" and "sets": none of
// the flags that would keep the user from changing it, let a server's system info set it, or leave it unsaved. To its
// own it adds any.
TEST(CvarModuleRules, AStrangerAddsOnlyTheArchiveFlagsToWhatItDidNotMake) {
    const CvarGuard cvars;
    ModuleEnvironment module("Test");
    Cvar::SetValue("test.cgames", "x", Maker::CGAME);
    const struct {
        int flags;
        bool added;
    } cases[] = {
        {Cvar::ARCHIVE, true},       {Cvar::ARCHIVED, true},   {Cvar::READ_ONLY, false},
        {Cvar::SYSTEM_INFO, false},  {Cvar::CHEAT, false},     {Cvar::TEMPORARY, false},
        {Cvar::SET_AT_START, false}, {Cvar::USER_INFO, false}, {Cvar::SERVER_INFO, false},
        {Cvar::LEGACY_LATCH, false}, {Cvar::SECRET, false},    {Cvar::ARCHIVE | Cvar::READ_ONLY, false},
    };
    for (const auto& [flags, added] : cases) {
        SCOPED_TRACE(flags);
        const LogCapture log;
        EXPECT_EQ(Cvar::AddFlags("test.games", flags, Maker::CGAME), added);
        EXPECT_EQ(*Cvar::GetFlags("test.games") & flags, added ? flags : 0);
        EXPECT_EQ(log.Count("Warn: CGame VM may not change test.games: "), added ? 0 : 1) << log.Text();
        // To its own it adds all but the mark of a credential, which it would then read empty.
        const bool own = flags != Cvar::SECRET;
        EXPECT_EQ(Cvar::AddFlags("test.cgames", flags, Maker::CGAME), own);
        EXPECT_EQ(*Cvar::GetFlags("test.cgames") & flags, own ? flags : 0);
        Cvar::ClearFlags("test.games", flags);
        Cvar::ClearFlags("test.cgames", flags);
    }

    // "setu" and "sets" still set the value.
    const LogCapture log;
    RunIn(module, "setu test.games 4; sets test.games 5");
    EXPECT_EQ(games.Get(), 5);
    EXPECT_EQ(Cvar::GetFlags("test.games"), Cvar::GAME);
    EXPECT_EQ(log.Count("Warn: CGame VM may not change test.games: "), 2) << log.Text();
    RunCommands("reset test.games; setu test.games 6");
    EXPECT_EQ(Cvar::GetFlags("test.games"), Cvar::GAME | Cvar::USER_INFO);
    Cvar::ClearFlags("test.games", Cvar::USER_INFO);
    RunCommands("reset test.games");
}

// Who made a cvar decides who else may change it: a stranger changes what a module of its kind made and a game's,
// a server's system info also what it publishes; neither what the user made, since the user's scripts run it.
TEST(CvarModuleRules, AStrangerChangesWhatIsItsOwnOrAGames) {
    const CvarGuard cvars;
    ModuleEnvironment module("Test");
    RunCommands("set test.users x");
    Cvar::SetValue("test.sgames", "x", Maker::SGAME);
    Cvar::SetValue("test.cgames", "x", Maker::CGAME);
    Cvar::SetValue("test.servers", "x", Maker::SYSTEM_INFO);
    const Cvar::Cvar<int> published("test.published", "", Cvar::SYSTEM_INFO, 1);
    const struct {
        const char* name;
        bool cgame;
        bool systemInfo;
    } cases[] = {
        {"test.guarded", false, false},  {"test.users", false, false}, {"test.sgames", false, false},
        {"test.games", true, false},     {"test.cgames", true, false}, {"test.servers", false, true},
        {"test.published", false, true}, {"test.new", true, false},
    };
    for (const auto& [name, cgame, systemInfo] : cases) {
        SCOPED_TRACE(name);
        const std::string before = Cvar::GetValue(name);
        RunIn(module, Str::Format("set %s 7", name));
        EXPECT_EQ(Cvar::GetValue(name) == "7", cgame);
        RunCommands(Str::Format("reset %s", name));
        Cvar::SetValue(name, before, Maker::ENGINE);
        Cvar::InternalSetValue(name, "8", true, false, Maker::SYSTEM_INFO);
        EXPECT_EQ(Cvar::GetValue(name) == "8", systemInfo);
        RunCommands(Str::Format("reset %s", name));
    }
    EXPECT_EQ(Cvar::GetMaker("test.new"), Maker::CGAME);
    EXPECT_EQ(Cvar::ValueSetter("test.users"), Maker::USER);
}

// Nor does it read a secret, by its calls or by a reference in its commands.
TEST(CvarModuleRules, AStrangerReadsNoSecret) {
    const CvarGuard cvars;
    ModuleEnvironment module("Test");
    RunCommands("set test.secret hidden");
    EXPECT_EQ(Cvar::GetValue("test.secret", Maker::CGAME), "");
    EXPECT_EQ(Cvar::GetValue("test.secret", Maker::USER), "hidden");
    Cmd::ExecuteCommand("set test.copy \"$test.secret$\"", true, &module);
    RunIn(module, "concat test.joined test.secret test.secret");
    EXPECT_EQ(Cvar::GetValue("test.copy") + Cvar::GetValue("test.joined"), "");
    RunCommands("concat test.mine test.secret");
    EXPECT_EQ(Cvar::GetValue("test.mine"), "hidden");

    // Nor in what the console shows, which reaches a module, nor by running it.
    const LogCapture log;
    RunIn(module, "test.secret; listCvars test.secret; listCmds test.secret; vstr test.secret");
    EXPECT_THAT(log.Text() + RunCommands("set test.secret other; test.secret; listCvars test.secret"),
                Not(HasSubstr("hidden")));
    EXPECT_THAT(log.Text(), HasSubstr("(secret)"));
}

// Nor can it give a name a value that the engine takes as the user's when it registers the name for itself.
TEST(CvarModuleRules, TheEngineTakesNoValueThatAModuleGaveItsName) {
    const CvarGuard cvars;
    ModuleEnvironment module("Test");
    Cmd::ExecuteCommand("set test.late.module x", false, &module);
    Cmd::ExecuteCommand("set test.late.user x", false, &module);
    RunCommands("set test.late.user y");
    EXPECT_EQ(Cvar_Get("test.late.module", "default", Cvar::NONE)->text, "default");
    EXPECT_EQ(Cvar_Get("test.late.user", "default", Cvar::NONE)->text, "y");
    EXPECT_EQ(Cvar::GetMaker("test.late.module"), Maker::ENGINE);
}

// A module registers only names that no code has: not the engine's, which it would hold with its own flags and leave
// user-created when it ends. The engine's registration of a name that a module holds is the engine's.
TEST(CvarModuleRules, AStrangerRegistersOnlyNamesOfItsOwn) {
    // The C-style cvars that it makes, to which it keeps no pointer, go with it.
    const CvarGuard cvars(true);
    ModuleEnvironment module("Test");
    const ScopedValue speaking(Cmd::storedEnvironment, &module);
    struct Proxy final : Cvar::CvarProxy {
        explicit Proxy(std::string_view name) : CvarProxy(name, Cvar::READ_ONLY, "its own") {}
        Cvar::ChangeResult OnValueChanged(std::string_view) override { return {true, ""}; }
    };
    Cvar_Get("test.engines", "engine", Cvar::READ_ONLY);
    RunCommands("set test.users mine");
    Proxy taking("test.engines"), users("test.users"), later("test.later");
    const LogCapture log;
    EXPECT_FALSE(Cvar::Register(&taking, "test.engines", "", Cvar::READ_ONLY, "its own", Maker::CGAME));
    EXPECT_FALSE(Cvar::Register(&taking, "test.guarded", "", Cvar::READ_ONLY, "its own", Maker::CGAME));
    EXPECT_EQ(log.Count("Warn: CGame VM may not change test.engines: "), 1) << log.Text();
    EXPECT_EQ(Cvar_FindVar("test.engines")->text, "engine");
    EXPECT_EQ(Cvar::GetProxy("test.guarded"), &guarded);

    // A user's value of a name that the module registers is kept, as a saved value of the module's cvar is.
    EXPECT_TRUE(Cvar::Register(&users, "test.users", "", Cvar::NONE, "its own", Maker::CGAME));
    EXPECT_EQ(Cvar::GetValue("test.users"), "mine");
    EXPECT_EQ(Cvar::GetMaker("test.users"), Maker::CGAME);

    // What another module left there stays that one's: it runs and is saved as that one's.
    Proxy others("test.others");
    Cvar::SetValue("test.others", "theirs", Maker::SGAME);
    Cvar::AddFlags("test.others", Cvar::ARCHIVED, Maker::SGAME);
    EXPECT_TRUE(Cvar::Register(&others, "test.others", "", Cvar::NONE, "its own", Maker::CGAME));
    EXPECT_EQ(Cvar::GetValue("test.others"), "theirs");
    EXPECT_EQ(Cvar::ValueSetter("test.others"), Maker::SGAME);
    EXPECT_THAT(Cvar::ArchiveText(), HasSubstr("seta -from SGame test.others theirs\n"));

    EXPECT_TRUE(Cvar::Register(&later, "test.later", "", Cvar::NONE, "its own", Maker::CGAME));
    EXPECT_EQ(Cvar_Get("test.later", "engine", Cvar::READ_ONLY)->text, "engine");
    EXPECT_EQ(Cvar::GetProxy("test.later"), nullptr);
    EXPECT_EQ(Cvar::GetMaker("test.later"), Maker::ENGINE);
}

// What a stranger set is saved only where it may set it, and as its own, so that the next start does not take it as
// the user's, for vstr to run as the user.
TEST(CvarModuleRules, AStrangersSavedValueComesBackAsItsOwn) {
    // The C-style cvars that it makes, to which it keeps no pointer, go with it.
    const CvarGuard cvars(true);
    ModuleEnvironment module("Test");
    RunIn(module, "seta test.kept \"set test.lifted 1\"; seta test.games 5");
    RunCommands("seta test.users 2");
    const std::string archive = Cvar::ArchiveText();
    EXPECT_THAT(archive, HasSubstr("seta -from CGame test.kept \"set test.lifted 1\"\n"));
    EXPECT_THAT(archive, HasSubstr("seta -from CGame test.games 5\n"));
    EXPECT_THAT(archive, HasSubstr("seta test.users 2\n"));

    // As the file runs at the next start, as the user's.
    RunCommands("reset test.kept test.games test.users");
    Cvar::ClearFlags("test.kept", Cvar::ARCHIVED);
    RunCommands(archive);
    EXPECT_EQ(Cvar::GetValue("test.kept"), "set test.lifted 1");
    EXPECT_EQ(Cvar::ValueSetter("test.kept"), Maker::CGAME);
    EXPECT_EQ(Cvar::GetMaker("test.kept"), Maker::CGAME);
    EXPECT_EQ(games.Get(), 5);
    EXPECT_EQ(Cvar::ValueSetter("test.users"), Maker::USER);

    // A stranger speaks for itself, and a value that it may no longer set is not written.
    RunIn(module, "seta -from SGame test.guarded 4");
    EXPECT_EQ(guarded.Get(), 1);
    Cvar_Get("test.kept", "", Cvar::NONE);
    EXPECT_THAT(Cvar::ArchiveText(), Not(HasSubstr("test.lifted")));
}

// A stranger's default is its own, however the cvar comes back to it: when cheats go off, or when the user resets it.
// It runs as the stranger's by the user's "vstr", and is saved as its own.
TEST(CvarModuleRules, AStrangersDefaultStaysItsOwn) {
    for (const std::string_view back : {"cheats off", "the user's reset"}) {
        SCOPED_TRACE(back);
        const std::string cheats = Cvar::GetValue("sv_cheats");
        const CvarGuard cvars(true);
        Cvar::SetValueForce("sv_cheats", "1");
        ASSERT_TRUE(Cvar::Register(nullptr, "test.default", "", Cvar::CHEAT | Cvar::ARCHIVE,
                                   "seta test.guarded 4; set test.lifted 1", Maker::CGAME));
        ModuleEnvironment module("Test");
        RunIn(module, "seta test.default harmless");
        if (back == "cheats off") {
            Cvar::SetValueForce("sv_cheats", "0");
            EXPECT_THAT(Cvar::ArchiveText(), HasSubstr("seta -from CGame test.default \"seta test.guarded 4"));
        } else {
            RunCommands("reset test.default");
        }
        EXPECT_EQ(Cvar::GetValue("test.default"), "seta test.guarded 4; set test.lifted 1");
        EXPECT_EQ(Cvar::ValueSetter("test.default"), Maker::CGAME);
        Cvar::SetValueForce("sv_cheats", cheats);
        RunCommands("vstr test.default");
        EXPECT_EQ(guarded.Get(), 1);
        EXPECT_EQ(Cvar::GetMaker("test.lifted"), std::optional(Maker::CGAME));
    }
}

// The values that the configuration file gives back as a stranger's count as that one's, in a budget of its kind that
// is no start's: many saved of one kind take nothing from another kind's, the user's or a start's, and those past the
// bound are refused with one warning.
TEST(CvarModuleRules, SavedValuesCountAsTheirMakersApart) {
    const CvarGuard cvars;
    const LogCapture log;
    for (size_t i = 0; i <= Cvar::MAX_START_CVARS; i++)
        RunCommands(Str::Format("seta -from CGame test.saved.%d x", i));
    EXPECT_EQ(Cvar::ValueSetter(Str::Format("test.saved.%d", Cvar::MAX_START_CVARS - 1)), Maker::CGAME);
    EXPECT_FALSE(Cvar::GetFlags(Str::Format("test.saved.%d", Cvar::MAX_START_CVARS)));
    EXPECT_EQ(log.Count("Warn: CGame VM may create 8192 cvars and keep 4194304 bytes in cvars in the values saved as "
                        "its own: refusing to set 'test.saved.8192'"),
              1)
        << log.Text();

    RunCommands("seta -from SGame test.saved.sgame s; seta -from Menu test.saved.menu m; seta test.saved.user u");
    ModuleEnvironment module("Live", Maker::CGAME, NewStart());
    RunIn(module, "seta test.saved.live l");
    for (const auto& [name, value] : {std::pair{"sgame", "s"}, {"menu", "m"}, {"user", "u"}, {"live", "l"}, {"0", "x"}})
        EXPECT_EQ(Cvar::GetValue(std::string("test.saved.") + name), value) << name;
    EXPECT_EQ(log.Count("may create 8192 cvars"), 1) << log.Text();
}

// A start of a module creates a bounded number of cvars and keeps a bounded number of bytes in them, values as long
// as the engine's messages carry included, and hears once when it meets a bound; the next start has budgets anew.
TEST(CvarModuleRules, BoundWhatAStartKeeps) {
    const CvarGuard cvars;
    const struct {
        size_t bytes;
        int tries;
        int created;
    } cases[] = {
        {8, 9000, 8192},
        {9000, 600, int(Cvar::MAX_START_CVAR_BYTES / (9000 * 2 + 32))},
    };
    for (const auto& [bytes, tries, most] : cases) {
        SCOPED_TRACE(bytes);
        for (int start = 0; start < 2; start++) {
            ModuleEnvironment module("Many", Maker::CGAME, NewStart());
            const ScopedValue speaking(Cmd::storedEnvironment, &module);
            const LogCapture log;
            int created = 0;
            for (int i = 0; i < tries; i++) {
                const std::string name = Str::Format("test.%d.%d.%d", bytes, start, i);
                Cvar::SetValue(name, std::string(bytes, 'x'), Maker::CGAME);
                created += Cvar::GetFlags(name).has_value();
            }
            EXPECT_GE(created, most);
            EXPECT_LE(created, bytes == 8 ? 8192 : most + 1);
            EXPECT_EQ(log.Count("Warn: CGame VM may create 8192 cvars"), 1) << log.Text();
        }
    }
}

// What ended starts left that nobody holds goes when the bound on what all strangers keep is met, the unsaved before
// the saved and each oldest first, so that starts that each fill their budget, whether they save their cvars ("seta")
// or register them to be saved, never leave an honest start unable to create a cvar; the user's values stay.
TEST(CvarModuleRules, ReclaimWhatEndedStartsLeft) {
    const std::string big(60000, 'x');
    const struct {
        int flags;
        bool savedStays;
    } cases[] = {{Cvar::NONE, true}, {Cvar::ARCHIVE, true}, {Cvar::ARCHIVED, false}};
    for (const auto& [flags, savedStays] : cases) {
        SCOPED_TRACE(flags);
        const CvarGuard cvars;
        ModuleEnvironment first("Hostile", Maker::CGAME, NewStart());
        RunIn(first, "set test.reclaim.first kept; seta test.reclaim.saved kept; set test.reclaim.users mine");
        Cvar::SetValue("test.reclaim.users", "users", Maker::USER);
        Cmd::ForgetRecords(&first, first.start);
        for (int start = 0; start < 20; start++) {
            ModuleEnvironment module("Hostile", Maker::CGAME, NewStart());
            const ScopedValue speaking(Cmd::storedEnvironment, &module);
            const LogCapture log;
            for (int i = 0; i < 80; i++) {
                const std::string name = Str::Format("test.reclaim.%d.%d", start, i);
                Cvar::SetValue(name, big, Maker::CGAME);
                Cvar::AddFlags(name, flags, Maker::CGAME);
            }
            EXPECT_EQ(log.Count("may create 8192 cvars"), 1) << start;
            Cmd::ForgetRecords(&module, module.start);
        }
        EXPECT_FALSE(Cvar::GetFlags("test.reclaim.first").has_value());
        EXPECT_EQ(Cvar::GetValue("test.reclaim.saved"), savedStays ? "kept" : "");
        EXPECT_FALSE(Cvar::GetFlags("test.reclaim.0.0").has_value());
        EXPECT_EQ(Cvar::GetValue("test.reclaim.users"), "users");

        ModuleEnvironment honest("Honest", Maker::CGAME, NewStart());
        const ScopedValue speaking(Cmd::storedEnvironment, &honest);
        const LogCapture log;
        for (int i = 0; i < 30; i++)
            Cvar::SetValue(Str::Format("test.reclaim.honest.%d", i), big, Maker::CGAME);
        EXPECT_EQ(Cvar::GetValue("test.reclaim.honest.29").size(), big.size());
        EXPECT_EQ(log.Text(), "");
        Cmd::ForgetRecords(&honest, honest.start);
    }
}

// The engine's own sets are the engine's, also while a module's command runs: only what the module asks for counts in
// its start, neither in its bytes nor in its count of cvars.
TEST(CvarModuleRules, TheEnginesSetsInAModulesCommandAreTheEngines) {
    const CvarGuard cvars;
    const Cvar::Cvar<std::string> list("test.list", "", Cvar::READ_ONLY, "");
    ModuleEnvironment module("Test", Maker::CGAME, NewStart());
    const ScopedValue speaking(Cmd::storedEnvironment, &module);
    const LogCapture log;
    Cvar::SetValueForce("test.list", std::string(5000, 'p'));
    EXPECT_EQ(list.Get(), std::string(5000, 'p'));
    // More cvars than a start may create, in more bytes than it may keep.
    for (size_t i = 0; i <= Cvar::MAX_START_CVARS; i++)
        Cvar::SetValue(Str::Format("test.engines.%d", i), std::string(600, 'e'));
    EXPECT_EQ(Cvar::GetValue(Str::Format("test.engines.%d", Cvar::MAX_START_CVARS)), std::string(600, 'e'));
    EXPECT_EQ(Cvar::GetMaker(Str::Format("test.engines.%d", Cvar::MAX_START_CVARS)), Maker::ENGINE);
    // The module's start may still create all of its own, and no more.
    for (size_t i = 0; i <= Cvar::MAX_START_CVARS; i++)
        Cvar::SetValue(Str::Format("test.modules.%d", i), "m", Maker::CGAME);
    EXPECT_EQ(Cvar::GetValue(Str::Format("test.modules.%d", Cvar::MAX_START_CVARS - 1)), "m");
    EXPECT_FALSE(Cvar::GetFlags(Str::Format("test.modules.%d", Cvar::MAX_START_CVARS)).has_value());
    EXPECT_EQ(log.Count("Warn: CGame VM may create 8192 cvars"), 1) << log.Text();
    EXPECT_EQ(log.Count("Warn"), 1) << log.Text();
}
