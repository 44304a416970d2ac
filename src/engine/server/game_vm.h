#pragma once

#include <memory>
#include <optional>
#include <string>

#include "abi/ipc/shared_memory.h"
#include "engine/vm/common_services.h"
#include "engine/vm/vm_base.h"

/// The server's side of sgame, the module of the game's rules. Every message to the module goes through here, and
/// drops if the module fails.
class GameVM : public VM::VMBase {
public:
    GameVM();

    /// Starts the module afresh and sends it the clock.
    void Start();
    /// Sends the level time and a seed, then installs the module's player-state table.
    void GameInit(int levelTime, int randomSeed);
    /// Lets the module finish and stops it, also when that fails. Never drops.
    void GameShutdown(bool restart);
    /// The reason when the module refuses the client.
    std::optional<std::string> GameClientConnect(int clientNum, bool firstTime, bool isBot);
    void GameClientBegin(int clientNum);
    void GameClientUserinfoChanged(int clientNum);
    void GameClientDisconnect(int clientNum);
    void GameClientCommand(int clientNum, std::string_view line);
    void GameClientThink(int clientNum);
    void GameRunFrame(int levelTime);

    void Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) override;

private:
    void ReleaseModuleMemory() override;
    void GameSyscall(int minor, Util::Reader& reader, IPC::Channel& channel);
    void LocateNewRegion(IPC::SharedMemory region, int numEntities, int entitySize, int clientSize);

    std::unique_ptr<VM::CommonVMServices> commonServices_;
    IPC::SharedMemory gameDataRegion_;
};

extern GameVM gvm;
