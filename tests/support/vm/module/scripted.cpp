#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>

#include "abi/filesystem_messages.h"
#include "common/errors.h"
#include "messages.h"
#include "standin/sdk/command_queue.h"
#include "standin/sdk/console.h"
#include "standin/sdk/files.h"
#include "standin/sdk/module.h"

namespace {

using Cmd::Args;
using Module::Call;

/// Long enough for any time-out, yet a module that a failed test leaves behind still ends.
constexpr int HANG_SECONDS = 120;

int counter = 0;

Bytes Relay(const Bytes& syscall, bool awaitAnswer) {
    Util::Writer message;
    message.WriteData(syscall.data(), syscall.size());
    if (!awaitAnswer) {
        Module::EngineChannel().socket.SendMsg(message);
        return {};
    }
    Util::Reader answer = Module::EngineChannel().Converse(0, message, Module::EngineListener());
    return ToBytes(answer.ReadInPlace(answer.BytesLeft()));
}

/// The command "scripted.echo", and the cvar "scripted.even", which takes only even numbers.
std::string Register(const Args&) {
    Module::AddCommand(
        "scripted.echo", "prints each argument",
        [](const Args& args) {
            for (const std::string& argument : args)
                Module::Print(argument);
        },
        [](int argNum, const Args& args, std::string_view prefix) {
            return VM::Completions{{Str::Format("%s-%d-%s", prefix, argNum, args.Argv(1)), "made up"}};
        });
    Module::RegisterCvar("scripted.even", "an even number", Cvar::NONE, "0", [](const std::string& value) {
        const int number = std::atoi(value.c_str());
        if (number % 2 != 0)
            return std::optional<std::string>("it is odd");
        counter = number;
        return std::optional<std::string>();
    });
    return "";
}

/// Sets a cvar whose every change sets it again.
std::string Recurse(const Args&) {
    Module::RegisterCvar("scripted.endless", "", Cvar::NONE, "0", [](const std::string& value) {
        if (value != "0")
            Call<VM::SetCvarMsg>("scripted.endless", value + "1");
        return std::nullopt;
    });
    Call<VM::SetCvarMsg>("scripted.endless", "1");
    return "";
}

/// Asks the host for work as many times as its first argument says, each taking as many milliseconds as its second.
std::string AskForSlowWork(const Args& args) {
    for (int i = 0; i < std::stoi(args.Argv(1)); i++)
        Call<Scripted::SlowWorkMsg>(std::stoi(args.Argv(2)));
    return "";
}

/// Sets a cvar whose change keeps the module calling for as many milliseconds as its argument says.
std::string CallWhileChanging(const Args& args) {
    const auto busy = std::chrono::milliseconds(std::stoi(args.Argv(1)));
    Module::RegisterCvar("scripted.busy", "", Cvar::NONE, "0", [busy](const std::string& value) {
        const auto end = std::chrono::steady_clock::now() + busy;
        while (value != "0" && std::chrono::steady_clock::now() < end)
            Call<VM::GetCvarMsg>("scripted.busy");
        return std::nullopt;
    });
    Call<VM::SetCvarMsg>("scripted.busy", "1");
    return "";
}

template <typename T>
T ReadAt(int fd, int64_t offset) {
    T value{};
    if (pread(fd, &value, sizeof(value), offset) != sizeof(value))
        Sys::Drop("short read");
    return value;
}

/// Reads a member of a zip pak without the engine's help.
std::string Unzip(const Args& args) {
    const VM::FileSystemState state = Call<VM::FSGetStateMsg>();
    const auto member = std::find_if(state.files.begin(), state.files.end(),
                                     [&](const auto& file) { return file.name == args.Argv(1); });
    const int fd = state.loadedPaks.at(member->pak).file.value().Get();

    const bool deflated = ReadAt<uint16_t>(fd, member->position + 10) == Z_DEFLATED;
    std::string packed(ReadAt<uint32_t>(fd, member->position + 20), '\0');
    std::string content(ReadAt<uint32_t>(fd, member->position + 24), '\0');
    const int64_t header = ReadAt<uint32_t>(fd, member->position + 42);
    const int64_t data = header + 30 + ReadAt<uint16_t>(fd, header + 26) + ReadAt<uint16_t>(fd, header + 28);
    if (pread(fd, packed.data(), packed.size(), data) < 0 || !deflated)
        return packed;

    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<Bytef*>(content.data());
    stream.avail_out = content.size();
    inflateInit2(&stream, -MAX_WBITS);
    inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return content;
}

/// A line for each loaded pak: its name, "fd" if it came with a descriptor, and its time stamp.
std::string ListPaks(const Args&) {
    std::string lines;
    for (const VM::LoadedPakRecord& pak : Call<VM::FSGetStateMsg>().loadedPaks)
        lines += Str::Format("%s %s %d\n", pak.pak.name, pak.file ? "fd" : "-", pak.timestamp);
    return lines;
}

/// Queues the numbers below its argument as text, through a ring of the smallest size.
std::string Queue(const Args& args) {
    Module::CommandQueue queue(1);
    for (int i = 0; i < std::stoi(args.Argv(1)); ++i)
        queue.Add<Scripted::QueuedMsg>(std::to_string(i));
    queue.Flush();
    return "";
}

bool Forks() {
    const pid_t child = fork();
    if (child == 0)
        _exit(EXIT_SUCCESS);
    return child > 0;
}

/// Names what it could do of the things that a sandbox must prevent.
std::string Escape(const Args&) {
    struct stat status;
    const IPC::SharedMemory shared = Call<VM::CreateSharedMemoryMsg>(1u);
    const std::pair<const char*, bool> attempts[] = {
        {"open", UniqueFd(open("/dev/null", O_RDONLY)).Get() >= 0},
        {"stat", stat("/", &status) == 0},
        {"socket", UniqueFd(socket(AF_INET, SOCK_DGRAM, 0)).Get() >= 0},
        {"fork", Forks()},
        {"signal", kill(getppid(), 0) == 0},
        {"ptrace", ptrace(PTRACE_PEEKDATA, getppid(), nullptr, nullptr) != -1 || errno != EPERM},
        {"truncate", ftruncate(shared.Desc().fd, 0) == 0},
    };
    std::string succeeded;
    for (const auto& [name, success] : attempts)
        succeeded += success ? std::string(name) + ' ' : "";
    return succeeded;
}

std::string Hang(const Args&) {
    sleep(HANG_SECONDS);
    return "";
}

/// Answers, and then stops listening.
std::string AnswerAndHang(const Args& args) {
    Util::Writer answer;
    answer.Write<uint32_t>(IPC::ID_RETURN);
    answer.Write<std::string>("");
    Module::EngineChannel().socket.SendMsg(answer);
    return Hang(args);
}

/// Registers the cvar "scripted.described", with a description of as many bytes as its argument says.
std::string Describe(const Args& args) {
    Module::RegisterCvar("scripted.described", std::string(std::stoul(args.Argv(1)), 'd'), Cvar::NONE, "",
                         [](const std::string&) { return std::nullopt; });
    return "";
}

/// Writes text that is no datagram to the descriptor that it is given.
std::string Babble(const Args& args) {
    const std::string noise(100, 'x');
    return std::to_string(write(std::stoi(args.Argv(1)), noise.data(), noise.size()));
}

const std::map<std::string, std::string (*)(const Args&)> ACTS = {
    {"register", Register},
    {"recurse", Recurse},
    {"slow", AskForSlowWork},
    {"busy", CallWhileChanging},
    {"describe", Describe},
    {"unzip", Unzip},
    {"paks", ListPaks},
    {"queue", Queue},
    {"escape", Escape},
    {"hang", Hang},
    {"answerAndHang", AnswerAndHang},
    {"babble", Babble},
    {"count", [](const Args&) { return std::to_string(counter++); }},
    {"pid", [](const Args&) { return std::to_string(getpid()); }},
    {"read", [](const Args& args) { return Module::ReadPakFile(args.Argv(1)).value_or("(missing)"); }},
    {"fail", [](const Args& args) -> std::string { Sys::Error(args.Argv(1)); }},
    {"exit", [](const Args& args) -> std::string { _exit(std::stoi(args.Argv(1))); }},
    {"abort", [](const Args&) -> std::string { std::abort(); }},
};

std::string Act(const std::string& line) {
    const Args args(line);
    return ACTS.at(args.Argv(0))(args);
}

} // namespace

void Module::Serve(IPC::Dispatcher& message) {
    message.On<Scripted::PingMsg>([] {});
    message.On<Scripted::RelayMsg>(Relay);
    message.On<Scripted::ActMsg>(Act);
}
