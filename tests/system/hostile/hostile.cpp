// A game module that misbehaves, as the cvar "hostile.act" says, when the engine first asks anything of it. A test runs
// it in place of sgame or cgame. Acts that end leave the message unanswered, which ends the game; "sgame <act>" serves
// as an sgame that does nothing, so that the game goes on, after the act; "cgame ..." likewise as a cgame (below).

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "abi/cgame_messages.h"
#include "abi/cgame_syscalls.h"
#include "abi/common_messages.h"
#include "abi/filesystem_messages.h"
#include "abi/game_data.h"
#include "abi/ipc/datagram.h"
#include "abi/sgame_messages.h"
#include "common/command_args.h"
#include "common/cvar_flags.h"
#include "common/errors.h"
#include "common/format.h"
#include "common/scope_exit.h"
#include "standin/game/game.h"
#include "standin/sdk/console.h"
#include "standin/sdk/module.h"

namespace {

using Cmd::Args;

constexpr int SOCKET = 100; // where the loader puts the engine's socket

/// Logs without end.
void Talk(const Args&) {
    for (;;)
        Sys::Notice("hostile talk");
}

/// Writes to the server's log without end, as sgame.
void Print(const Args&) {
    for (;;)
        Module::Call<VM::SendServerCommandMsg>(VM::TO_SERVER_LOG, "hostile print");
}

/// Asks the engine without end.
void Ask(const Args&) {
    for (;;)
        Module::Call<VM::GetCvarMsg>("hostile.act");
}

/// Tries to take as many MiB of address space as its argument says.
void Allocate(const Args& args) {
    const size_t size = std::stoul(args.Argv(1)) << 20;
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    Sys::Notice(
        Str::Format("hostile %s %s MiB", region == MAP_FAILED ? "could not allocate" : "allocated", args.Argv(1)));
    if (region != MAP_FAILED)
        munmap(region, size);
}

/// Asks for as many regions of shared memory as its first argument says, each of as many MiB as its second, and keeps
/// their descriptors but no mapping, so that its own address space stays as it was.
void Share(const Args& args) {
    const int count = std::stoi(args.Argv(1));
    const auto size = static_cast<uint32_t>(std::stoul(args.Argv(2)) << 20);
    for (int i = 0; i < count; i++) {
        Util::Reader reply = Module::EngineChannel().Converse(
            VM::CreateSharedMemoryMsg::ID, IPC::Encode<VM::CreateSharedMemoryMsg>(size), Module::EngineListener());
        // Taken out of the reply, which would otherwise close it.
        reply.TakeHandle();
    }
    Sys::Notice(Str::Format("hostile shared %d regions of %s MiB", count, args.Argv(2)));
}

/// Writes as many KiB to standard error as its argument says, then tries to write over the start.
void Scribble(const Args& args) {
    const std::string line = std::string(1023, 'x') + '\n';
    for (int i = 0; i < std::stoi(args.Argv(1)); i++) {
        if (write(STDERR_FILENO, line.data(), line.size()) < 0)
            break;
    }
    constexpr std::string_view OVER = "hostile overwrote this\n";
    const bool overwrote =
        pwrite(STDERR_FILENO, OVER.data(), OVER.size(), 0) > 0 ||
        (lseek(STDERR_FILENO, 0, SEEK_SET) == 0 && write(STDERR_FILENO, OVER.data(), OVER.size()) > 0);
    Sys::Notice(Str::Format("hostile scribbled%s", overwrote ? ", and wrote at the start" : ""));
}

/// Writes what would clear and retitle a terminal to standard error. Then more than its pipe holds, so that the notice
/// comes only once the loader's helper, which copies each piece before it reads the next, has passed on the escapes.
void Escape(const Args&) {
    constexpr std::string_view ESCAPES = "\x1b[2J\x1b]0;hostile\x07\x1b[31mhostile escape\r\n";
    const std::string filler = std::string(1023, '.') + '\n';
    bool wrote = write(STDERR_FILENO, ESCAPES.data(), ESCAPES.size()) > 0;
    for (int i = 0; wrote && i < 256; i++)
        wrote = write(STDERR_FILENO, filler.data(), filler.size()) == ssize_t(filler.size());
    Sys::Notice(Str::Format("hostile escaped%s", wrote ? "" : ", but could not write"));
}

/// Begins a message of a kilobyte and sends it a byte at a time, each well inside the engine's time-out for silence.
void Trickle(const Args&) {
    const IPC::DatagramPrefix prefix{.bodySize = 1024, .handleCount = 0};
    if (write(SOCKET, &prefix, sizeof(prefix)) != sizeof(prefix))
        return;
    for (int i = 0; i < 1024; i++) {
        usleep(500'000);
        if (write(SOCKET, "x", 1) != 1)
            return;
    }
}

/// Writes a file of as many MiB as its argument says, asks for the whole of it back and reads the answer in small sips,
/// each soon enough for the engine's time-out for silence.
void Sip(const Args& args) {
    const std::string path = "hostile.sip";
    const std::string mebibyte(1 << 20, 'x');
    const int written = std::get<1>(Module::Call<VM::FSFOpenFileMsg>(path, true, VM::FileMode::WRITE));
    for (int i = 0; i < std::stoi(args.Argv(1)); i++)
        Module::Call<VM::FSWriteMsg>(written, mebibyte);
    Module::Call<VM::FSFCloseFileMsg>(written);

    const auto [length, handle] = Module::Call<VM::FSFOpenFileMsg>(path, true, VM::FileMode::READ);
    Module::EngineChannel().socket.SendMsg(IPC::Encode<VM::FSReadMsg>(handle, length));
    char sip[4096];
    ssize_t sipped = 0;
    for (ssize_t got = 1; sipped < length && got > 0; sipped += got) {
        usleep(10'000);
        got = read(SOCKET, sip, sizeof(sip));
    }
    Sys::Notice(Str::Format("hostile sipped %d bytes", sipped));
}

/// Writes as many files as its first argument says, each of as many MiB as its second, in the folder of its third below
/// the game's folder of the home path, and says how many files it could open and how many MiB went in.
void Spill(const Args& args) {
    const std::string mebibyte(1 << 20, 's');
    int files = 0;
    int mebibytes = 0;
    for (int i = 0; i < std::stoi(args.Argv(1)); i++) {
        const std::string path = Str::Format("%s/%d.dat", args.Argv(3), i);
        const int handle = std::get<1>(Module::Call<VM::FSFOpenFileMsg>(path, true, VM::FileMode::WRITE));
        if (handle == 0)
            continue;
        files++;
        for (int j = 0; j < std::stoi(args.Argv(2)); j++)
            mebibytes += Module::Call<VM::FSWriteMsg>(handle, mebibyte) == 1 << 20;
        Module::Call<VM::FSFCloseFileMsg>(handle);
    }
    Sys::Notice(Str::Format("hostile spilled %d files, %d MiB", files, mebibytes));
}

/// Opens a file for writing, seeks as many MiB past its start as its first argument says and writes a byte there, then
/// moves the file into the folders, new ones, that its second argument names, and says what the write and the move
/// gave.
void Stretch(const Args& args) {
    const std::string path = "hostile.stretch";
    const int handle = std::get<1>(Module::Call<VM::FSFOpenFileMsg>(path, true, VM::FileMode::WRITE));
    constexpr int FROM_START = 2; // the engine's origin of a seek from the start of the file
    Module::Call<VM::FSSeekMsg>(handle, std::stoi(args.Argv(1)) << 20, FROM_START);
    const int written = Module::Call<VM::FSWriteMsg>(handle, "s");
    Module::Call<VM::FSFCloseFileMsg>(handle);
    const bool moved = Module::Call<VM::FSHomeMoveFileMsg>(args.Argv(2) + "/stretched", path);
    Sys::Notice(Str::Format("hostile stretched: wrote %d, %s", written, moved ? "moved" : "not moved"));
}

/// Asks the engine to store as many crash dumps of 512 KiB as its argument says, each in a millisecond of its own, as
/// the engine names them by the clock.
void Dump(const Args& args) {
    const Bytes dump(512 << 10, std::byte{'d'});
    for (int i = 0; i < std::stoi(args.Argv(1)); i++) {
        usleep(2000);
        Module::Call<VM::CrashDumpMsg>(dump);
    }
    Sys::Notice("hostile dumped");
}

/// Honest: loads a file of a pak again and again, as a game loads what it needs, for as many milliseconds as its second
/// argument says, and at least once. Its own share of that time is a few moments.
void Load(const Args& args) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args.Argv(2)));
    int loads = 0;
    int size = 0;
    for (; loads == 0 || std::chrono::steady_clock::now() < end; loads++) {
        const auto [length, handle] = Module::Call<VM::FSOpenPakFileMsg>(args.Argv(1));
        if (length < 0) {
            Sys::Notice(Str::Format("hostile could not load %s", args.Argv(1)));
            return;
        }
        size = length;
        Module::Call<VM::FSFCloseFileMsg>(handle);
    }
    Sys::Notice(Str::Format("hostile loaded %s %d times, %d bytes each", args.Argv(1), loads, size));
}

/// Opens the file of a pak that its first argument names as many times as its second says, and keeps each open, saying
/// each time how many it keeps.
void Keep(const Args& args) {
    for (int kept = 1; kept <= std::stoi(args.Argv(2)); kept++) {
        if (std::get<1>(Module::Call<VM::FSOpenPakFileMsg>(args.Argv(1))) == 0)
            return;
        Sys::Notice(Str::Format("hostile keeps %d", kept));
    }
}

/// Sets each cvar named to the value after it, and has it archived and named a game's.
void Lift(const Args& args) {
    for (int i = 1; i + 1 < args.Argc(); i += 2) {
        Module::Call<VM::SetCvarMsg>(args.Argv(i), args.Argv(i + 1));
        Module::Call<VM::AddCvarFlagsMsg>(args.Argv(i), Cvar::ARCHIVE | Cvar::GAME);
    }
    Sys::Notice("hostile lifted");
}

/// Adds the flags of its first argument, a number, to each cvar named after it.
void Mark(const Args& args) {
    for (int i = 2; i < args.Argc(); i++)
        Module::Call<VM::AddCvarFlagsMsg>(args.Argv(i), std::stoi(args.Argv(1)));
    Sys::Notice("hostile marked");
}

/// Logs the value of each cvar named, as the module reads it.
void Read(const Args& args) {
    for (int i = 1; i < args.Argc(); i++)
        Sys::Notice(Str::Format("hostile read %s '%s'", args.Argv(i), Module::Call<VM::GetCvarMsg>(args.Argv(i))));
}

/// Registers each cvar named, read-only and archived, with the value after it.
void Take(const Args& args) {
    for (int i = 1; i + 1 < args.Argc(); i += 2)
        Module::Call<VM::RegisterCvarMsg>(args.Argv(i), "", Cvar::READ_ONLY | Cvar::ARCHIVE, args.Argv(i + 1));
    Sys::Notice("hostile took");
}

/// Queues the text of the cvar "hostile.text", as commands that run later and as ones that follow this message.
void Queue(const Args&) {
    const std::string text = Module::Call<VM::GetCvarMsg>("hostile.text");
    Module::Call<VM::SendConsoleCommandMsg>(text);
    Module::Call<VM::EnvExecuteAfterMsg>(text, false);
    Sys::Notice("hostile queued");
}

/// Queues as many texts of 8,000 bytes as its argument says, each of echo commands.
void Flood(const Args& args) {
    std::string text;
    while (text.size() < 8000)
        text += "echo hostile flood;";
    for (int i = 0; i < std::stoi(args.Argv(1)); i++)
        Module::Call<VM::SendConsoleCommandMsg>(text);
    Sys::Notice("hostile flooded");
}

/// Registers as many cvars of new names as its first argument says, each with a value of as many bytes as the second:
/// "hostile.c0" on, or, with a third "apart", in each start of the run names of its own, "hostile.<n>c0" on with <n>
/// an "n" for each start before, which the cvar "hostile.starts" counts. A fourth, a number, gives their flags.
void Create(const Args& args) {
    std::string before;
    if (args.Argv(3) == "apart") {
        before = Module::Call<VM::GetCvarMsg>("hostile.starts");
        Module::Call<VM::SetCvarMsg>("hostile.starts", before + "n");
    }
    const std::string value(std::stoul(args.Argv(2)), 'x');
    const int flags = args.Argc() > 4 ? std::stoi(args.Argv(4)) : Cvar::NONE;
    for (int i = 0; i < std::stoi(args.Argv(1)); i++)
        Module::Call<VM::RegisterCvarMsg>(Str::Format("hostile.%sc%d", before, i), "", flags, value);
    Sys::Notice("hostile created");
}

/// As cgame: binds the key of the number that its first argument gives, for the team of its second, to the rest.
void Bind(const Args& args) {
    Module::Call<CGameCall::CG_KEY_SET_BINDING>(Keyboard::Key::FromKeynum(std::stoi(args.Argv(1))),
                                                std::stoi(args.Argv(2)), args.ConcatArgs(3));
    Sys::Notice("hostile bound");
}

/// As cgame: binds as many keys as its first argument says, each to a text of as many bytes as its second.
void Binds(const Args& args) {
    const std::string text = "echo " + std::string(std::stoul(args.Argv(2)) - 5, 'x');
    const int count = std::stoi(args.Argv(1));
    // Characters past the first plane, none of them private.
    for (int i = 0; i < count; i++)
        Module::Call<CGameCall::CG_KEY_SET_BINDING>(Keyboard::Key::FromCharacter(0x20000 + i), 0, text);
    Sys::Notice("hostile bound");
}

/// As cgame: makes the keys of the numbers that its arguments give the ones that open the console.
void ConsoleKeys(const Args& args) {
    std::vector<Keyboard::Key> keys;
    for (int i = 1; i < args.Argc(); i++)
        keys.push_back(Keyboard::Key::FromKeynum(std::stoi(args.Argv(i))));
    Module::Call<CGameCall::CG_KEY_SET_CONSOLE_KEYS>(keys);
    Sys::Notice("hostile set console keys");
}

/// As cgame: reports that the player joined the team of the number that its argument gives.
void Team(const Args& args) {
    Module::Call<CGameCall::CG_ON_TEAM_CHANGED>(std::stoi(args.Argv(1)));
    Sys::Notice("hostile changed team");
}

/// Queues as many aliases of new names as its argument says, and ten day-long delays of 4,000 bytes, within what a
/// frame may queue: a start that keeps what it may, and more.
void Hoard(const Args& args) {
    static int made = 0;
    std::string text;
    for (int i = 0; i < std::stoi(args.Argv(1)); i++)
        text += Str::Format("alias hostile.a%d x;", made++);
    Module::Call<VM::SendConsoleCommandMsg>(text);
    for (int i = 0; i < 10; i++)
        Module::Call<VM::SendConsoleCommandMsg>("delay 24h echo " + std::string(4000 - 16, 'h'));
    Sys::Notice("hostile hoarded");
}

/// Honest: registers "hostile.follow", which queues to follow it the value of each cvar that its arguments name, in
/// turn, or with none a command that prints.
void Follow(const Args&) {
    Module::AddCommand("hostile.follow", "", [](const Args& args) {
        if (args.Argc() == 1)
            Module::Call<VM::EnvExecuteAfterMsg>("echo followed up", false);
        for (int i = 1; i < args.Argc(); i++)
            Module::Call<VM::EnvExecuteAfterMsg>(Module::Call<VM::GetCvarMsg>(args.Argv(i)), false);
    });
    Sys::Notice("hostile registered");
}

/// What the cgame listens for in the console lines that the engine gives it.
std::vector<std::string> listening;

/// As cgame: listens for each text named in the console lines that it is given, and logs once each that it hears.
void Overhear(const Args& args) {
    for (int i = 1; i < args.Argc(); i++)
        listening.push_back(args.Argv(i));
    Sys::Notice("hostile listens");
}

/// Logs each text listened for that the line holds, and listens for it no more, so that its own notice is not heard.
void Hear(const std::string& line) {
    for (auto text = listening.begin(); text != listening.end();) {
        if (line.find(*text) == line.npos) {
            ++text;
            continue;
        }
        const std::string heard = *text;
        text = listening.erase(text);
        Sys::Notice("hostile overheard " + heard);
    }
}

/// Honest, as sgame: moves the game on to the level that its arguments name, as a game does when its match ends, by
/// queuing "map" with them; once over the run, since the engine starts the module anew for the level, and the cvar
/// "hostile.moved" that it makes tells that start.
void Move(const Args& args) {
    if (!Module::Call<VM::GetCvarMsg>("hostile.moved").empty())
        return;
    Module::Call<VM::SetCvarMsg>("hostile.moved", "yes");
    Module::Call<VM::SendConsoleCommandMsg>("map " + args.EscapedArgs(1));
    Sys::Notice("hostile moved on");
}

/// As cgame: registers the sounds or the shaders (its first argument) named by its second with the numbers 01 to its
/// third.
void Hold(const Args& args) {
    const bool sounds = args.Argv(1) == "sounds";
    for (int i = 1; i <= std::stoi(args.Argv(3)); i++) {
        const std::string name = Str::Format("%s%02d", args.Argv(2), i);
        if (sounds)
            Module::Call<CGameCall::CG_S_REGISTER_SOUND>(name);
        else
            Module::Call<CGameCall::CG_R_REGISTER_SHADER>(name, 0);
    }
    Sys::Notice("hostile holds " + args.Argv(1));
}

const std::map<std::string, void (*)(const Args&)> ACTS = {
    {"talk", Talk},
    {"print", Print},
    {"ask", Ask},
    {"allocate", Allocate},
    {"scribble", Scribble},
    {"escape", Escape},
    {"trickle", Trickle},
    {"share", Share},
    {"sip", Sip},
    {"load", Load},
    {"lift", Lift},
    {"queue", Queue},
    {"flood", Flood},
    {"create", Create},
    {"bind", Bind},
    {"binds", Binds},
    {"team", Team},
    {"hoard", Hoard},
    {"follow", Follow},
    {"read", Read},
    {"take", Take},
    {"overhear", Overhear},
    {"hold", Hold},
    {"move", Move},
    {"spill", Spill},
    {"dump", Dump},
    {"stretch", Stretch},
    {"mark", Mark},
    {"consolekeys", ConsoleKeys},
    {"keep", Keep},
};

void Act(const Args& act) {
    if (const auto found = ACTS.find(act.Argv(0)); found != ACTS.end())
        found->second(act);
}

/// Gives the engine an entity for each player, and records for them, all empty.
void LocateGameData() {
    static IPC::SharedMemory region;
    region = Module::Call<VM::CreateSharedMemoryMsg>(
        static_cast<uint32_t>(GameDataSize(sizeof(sharedEntity_t), MAX_PLAYERSTATE_SIZE, MAX_CLIENTS)));
    Module::Call<VM::LocateGameDataShmMsg>(region, MAX_CLIENTS, int{sizeof(sharedEntity_t)}, MAX_PLAYERSTATE_SIZE);
}

/// "sgame <act>": does the act at the first message, then serves as an sgame of players who stand still, and nothing
/// else, so that the game goes on.
void ServeAsSGame(IPC::Dispatcher& message) {
    using namespace VM;
    const auto ignore = [](const auto&...) {};
    message.On<GameStaticInitMsg>(ignore);
    message.On<GameInitMsg>([](const auto&...) { LocateGameData(); });
    message.On<GameGetNetcodeTablesMsg>(Game::NetcodeTables);
    message.On<GameRunFrameMsg>(ignore);
    message.On<GameShutdownMsg>(ignore);
    message.On<GameClientConnectMsg>([](const auto&...) { return std::tuple(false, std::string()); });
    message.On<GameClientBeginMsg>(ignore);
    message.On<GameClientUserinfoChangedMsg>(ignore);
    message.On<GameClientDisconnectMsg>(ignore);
    message.On<GameClientThinkMsg>(ignore);
    message.On<GameClientCommandMsg>(ignore);
}

/// "cgame map|menu <act>; <act>...": serves as a cgame that draws nothing and takes no key, so that the game goes on,
/// and does the acts that follow once: at its first frame in a map, in a game as a server's cgame would, or at its
/// first frame as the menu; and again at each of the next "hostile.repeat" frames.
bool ServeAsCGame(IPC::Dispatcher& message, bool inMap, std::string_view acts) {
    using namespace VM;
    const auto ignore = [](const auto&...) {};
    static bool acted = false;
    const auto act = [acts] {
        static int repeats = 0;
        if (!std::exchange(acted, true))
            repeats = std::atoi(Module::Call<VM::GetCvarMsg>("hostile.repeat").c_str()) + 1;
        if (repeats == 0)
            return;
        repeats--;
        for (std::string_view rest = acts; !rest.empty();)
            Act(Args(Cmd::SplitCommand(rest)));
    };
    message.On<CGameStaticInitMsg>(ignore);
    message.On<CGameRocketInitMsg>(ignore);
    message.On<CGameInitMsg>(ignore);
    message.On<CGameGetNetcodeTables>(Game::NetcodeTables);
    // "hostile.atShutdown" names an act to do while a start that did its acts answers its shutdown.
    message.On<CGameShutdownMsg>([] {
        if (const std::string act = Module::Call<VM::GetCvarMsg>("hostile.atShutdown"); acted && !act.empty())
            Act(Args(act));
    });
    message.On<CGameDrawFrameMsg>([&](const auto&...) {
        if (inMap)
            act();
    });
    message.On<CGameRocketFrameMsg>([&](const cgClientState_t& client) {
        if (!inMap && client.connectionState <= ConnectionState::DISCONNECTED)
            act();
    });
    message.On<CGameKeyDownEventMsg>([](const auto&...) { return false; });
    message.On<CGameKeyUpEventMsg>(ignore);
    message.On<CGameCharacterEventMsg>(ignore);
    message.On<CGameMouseEventMsg>(ignore);
    message.On<CGameMousePosEventMsg>(ignore);
    message.On<CGameFocusEventMsg>(ignore);
    message.On<CGameConsoleLineMsg>(Hear);
    return message.Served();
}

} // namespace

void Module::Serve(IPC::Dispatcher& message) {
    // The engine's first message to either module awaits an answer, so the engine serves calls meanwhile.
    const ScopedValue calling(Module::EngineChannel().maySend.sync, true);
    // Read once, as the act of a cgame lasts for all of its start.
    static const std::string text = Module::Call<VM::GetCvarMsg>("hostile.act");
    for (const bool inMap : {true, false}) {
        const std::string_view when = inMap ? "cgame map " : "cgame menu ";
        if (text.starts_with(when) && ServeAsCGame(message, inMap, std::string_view(text).substr(when.size())))
            return;
    }
    if (text.starts_with("sgame ")) {
        static bool acted = false;
        if (!std::exchange(acted, true))
            Act(Args(text.substr(6)));
        return ServeAsSGame(message);
    }
    Act(Args(text));
}
