// The syscalls that both modules share. An input is a series of calls, served for one module.

#include <fcntl.h>

#include "abi/common_messages.h"
#include "abi/filesystem_messages.h"
#include "engine/core/command.h"
#include "engine/vm/common_services.h"
#include "engine/vm/vm_base.h"
#include "fuzz/harness/fuzz.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

namespace {

/// No module runs, so a callback fails as it does when one has died.
struct AbsentModule : VM::VMBase {
    AbsentModule() : VMBase("fuzz", Cvar::NONE) {}
    // Stays empty because Run hands the calls to CommonVMServices directly and never goes through
    // the module.
    void Syscall(uint32_t, Util::Reader, IPC::Channel&) override {}
};

Bytes Series(std::initializer_list<Util::Writer> calls) {
    ByteWriter series;
    for (const Util::Writer& call : calls) {
        // The length covers the four-byte id and the arguments, and must not exceed 255, as Run
        // reads it back from a single byte.
        series.Write(static_cast<uint8_t>(call.Data().size()));
        series.Append(call.Data());
    }
    return series.Finish();
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    // One module serves all inputs, while the files, the channel and the services are made anew
    // for each. The services are given the module, which as a static outlives them.
    static AbsentModule module;
    Testing::TestFileSystem files;
    files.Mount({{"maps/a.bsp", "content"}});
    files.AddPak("extra_1.tvxdir/", {{"b", ""}});
    // A file that no call may change or remove; the check at the end of Run reads it back.
    files.Home().Write("config", "secret");

    // Nobody reads the answers, so one that overfills the socket fails at once.
    auto [ours, theirs] = IPC::Socket::CreatePair();
    fcntl(ours.Get(), F_SETFL, O_NONBLOCK);
    IPC::Channel channel;
    channel.Reset(IPC::Socket(std::move(ours)));

    // One object serves the whole series, so that files, commands and cvars from one call are
    // there for the next, as when a seed opens a file, writes to it and closes it.
    VM::CommonVMServices services(module, Trust::Maker::SGAME, FS::Owner::SGAME, Cmd::FLAG_SGAME);
    for (ByteReader calls(input); calls.Remaining() > 0;) {
        Util::Reader call(calls.Take(calls.Read<uint8_t>()));
        Testing::DropMessage([&] {
            // Reading the id belongs inside DropMessage, so that a call too short to hold one
            // fails like any other bad call. It also has to come before the call is moved into
            // Syscall.
            const auto id = call.Read<uint32_t>();
            services.Syscall(IPC::MajorOf(id), IPC::MinorOf(id), std::move(call), channel);
        });
    }
    Check(files.Home().Read("config") == "secret");
}

std::vector<Bytes> Fuzz::Seeds() {
    using namespace VM;
    using IPC::Encode;
    // The seeds refer to an opened file as 1. That relies on the services being new for each
    // input, so each series opens its own file before using it.
    return {
        Series({Encode<FSFOpenFileMsg>("a/config", true, FileMode::WRITE), Encode<FSWriteMsg>(1, "text"),
                Encode<FSFCloseFileMsg>(1), Encode<FSHomeMoveFileMsg>("b", "a/config"), Encode<FSHomeTimestampMsg>("b"),
                Encode<FSHomeListFilesRecursiveMsg>(""), Encode<FSHomeDeleteFileMsg>("b")}),
        Series({Encode<FSOpenPakFileMsg>("maps/a.bsp"), Encode<FSSeekMsg>(1, 2, 0), Encode<FSReadMsg>(1, 4),
                Encode<FSTellMsg>(1), Encode<FSGetFileListMsg>("maps", ".bsp", 20)}),
        Series({Encode<FSLoadPakMsg>("extra", ""), Encode<FSLoadAvailablePakMsg>(0u, 7u, "b", true),
                Encode<FSPakTimestampMsg>(1u, "b"), Encode<FSGetStateMsg>()}),
        Series({Encode<AddCommandMsg>("go", "goes"), Encode<RemoveCommandMsg>("go"), Encode<EnvPrintMsg>("text"),
                Encode<RegisterCvarMsg>("speed", "how fast", 1, "2"), Encode<SetCvarMsg>("speed", "3"),
                Encode<AddCvarFlagsMsg>("speed", 4), Encode<GetCvarMsg>("speed")}),
        Series({Encode<CreateSharedMemoryMsg>(1u), Encode<CrashDumpMsg>(AsBytes("dump")),
                Encode<DispatchLogEventMsg>("line", 7), Encode<ErrorMsg>("why")}),
    };
}
