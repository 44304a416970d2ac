/*
 * Decides at start whether this process becomes the engine for its home path or hands its commands
 * to one that already is. The socket is tried first; if nobody answers, the file lock settles who
 * may replace the socket and listen on it. Set-up leaves the listening descriptor in a static
 * until the thread starter moves it into a detached thread, which reads one connection at a time
 * and buffers its text as commands. The paths are derived from FS::homePath, so that must be set
 * beforehand.
 */
#include "engine/app/single_instance.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/errors.h"
#include "common/md5.h"
#include "common/product.h"
#include "common/unique_fd.h"
#include "engine/app/application.h"
#include "engine/app/platform.h"
#include "engine/app/terminal.h"
#include "engine/core/command_buffer.h"
#include "engine/core/log.h"
#include "engine/core/process.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace Sys {
namespace {

constexpr int BACKLOG = 128;
constexpr size_t READ_SIZE = 4096;

std::string socketFolder;
std::string singletonSocketPath;
/// Holds as much of the path as fits, which is then the name of the file.
sockaddr_un socketAddress{AF_UNIX, {}};
UniqueFd singletonSocket;
// Kept for the life of the process, since the lock lasts only while its descriptor is open.
UniqueFd lockFile;
// Set only once the lock is held, so a process that merely forwarded commands leaves the running
// instance's files alone.
std::atomic<bool> haveSingletonLock = false;

const sockaddr* Address() {
    return reinterpret_cast<const sockaddr*>(&socketAddress);
}

std::string LockFileName() {
    return "lock" + Application::GetApp().instanceSuffix;
}

// The hash stands in for the home path, whose slashes could not be part of a folder name, so each
// start with the same home path and suffix arrives at the same socket.
void ChooseSocketPath() {
    const std::string name = Str::Format(".%s%s-%s", PRODUCT_NAME_LOWER, Application::GetApp().instanceSuffix,
                                         Com_MD5Buffer(AsBytes(FS::homePath)));
    socketFolder = FS::Path::Build(TemporaryFolder(), name);
    singletonSocketPath = FS::Path::Build(socketFolder, "socket");
    // One byte is left out of the copy, so the zero that the initializer put at the end of the
    // array still terminates a path that was cut.
    singletonSocketPath.copy(socketAddress.sun_path, sizeof socketAddress.sun_path - 1);
}

/// 0 if the folder is this user's alone, else an error number. Its name is predictable and its parent is shared, so
/// another user could have made it, to read the commands or to supply their own.
int SocketFolderError() {
    struct stat status;
    // Unlike stat, lstat does not follow a symbolic link, so a link to a folder gives ENOTDIR.
    if (lstat(socketFolder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Mode 0700 passes, while 0750 gives EACCES even for the right owner.
    return status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ? 0 : EACCES;
}

[[noreturn]] void FailToBind(int error) {
    Error("Could not bind singleton socket at file: \"%s\", error: \"%s\"", singletonSocketPath, std::strerror(error));
}

// Leaves a folder that fails the ownership check untouched. One that does not exist is no
// obstacle: both calls then simply fail.
void RemoveSocket() {
    if (const int error = SocketFolderError(); error != 0 && error != ENOENT)
        return;
    unlink(socketAddress.sun_path);
    rmdir(socketFolder.c_str());
}

UniqueFd CreateSocket(std::string_view failureFormat) {
    UniqueFd created(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!created)
        Error(failureFormat, std::strerror(errno));
    return created;
}

/// No descriptor if there is no such instance.
UniqueFd ConnectToRunningInstance() {
    if (const int error = SocketFolderError(); error == ENOENT)
        return {};
    else if (error != 0)
        FailToBind(error);

    UniqueFd connection = CreateSocket("Could not create socket: %s");
    if (connect(connection.Get(), Address(), sizeof socketAddress) == 0)
        return connection;
    // A missing socket file is an ordinary first start. A file whose owner died refuses the
    // connection, which is worth a warning, but start-up still goes on to the lock.
    if (errno != ENOENT)
        Log::Warn("Could not connect to existing instance: %s", std::strerror(errno));
    return {};
}

bool ForwardCommands(UniqueFd connection, std::string_view commands) {
    Log::Notice("Existing instance found");
    Log::Notice(commands.empty() ? "No commands given, exiting..." : "Forwarding commands to existing instance");
    while (!commands.empty()) {
        // Without MSG_NOSIGNAL, an instance that closes its end would kill this process with
        // SIGPIPE instead of giving an error. One call may send only part of the text, hence the
        // loop.
        const ssize_t sent = send(connection.Get(), commands.data(), commands.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            commands.remove_prefix(sent);
        } else if (errno != EINTR) {
            Log::Warn("Could not send commands through socket: %s", std::strerror(errno));
            return false;
        }
    }
    return true;
}

void TakeLock() {
    const std::string path = FS::Path::Build(FS::homePath, LockFileName());
    std::error_code err;
    // The mask makes a newly created lock file inaccessible to group and others. It belongs to the
    // whole process, so it is put back at once.
    const mode_t previousMask = umask(S_IRWXG | S_IRWXO);
    lockFile = FS::RawPath::OpenDescriptor(path, FS::MODE_WRITE, err);
    umask(previousMask);

    // LOCK_NB makes a held lock an immediate error instead of a wait. The kernel drops the lock
    // when its holder dies, so a leftover file alone does not block a start.
    if (!err)
        FS::ReportErrno(err, flock(lockFile.Get(), LOCK_EX | LOCK_NB) == 0);
    if (err)
        Error("Could not acquire singleton lock: %s\nIf you are sure no other instance is running, delete %s",
              err.message(), path);
    haveSingletonLock = true;
}

void Listen() {
    // With the lock in hand, any socket that is there was left by an instance that died.
    RemoveSocket();
    singletonSocket = CreateSocket("Could not create singleton socket: %s");
    fchmod(singletonSocket.Get(), S_IRUSR | S_IWUSR);

    // The result is not needed: the check below covers a failed creation as well as a folder that
    // was already there.
    mkdir(socketFolder.c_str(), S_IRWXU);
    if (const int error = SocketFolderError())
        FailToBind(error);
    if (bind(singletonSocket.Get(), Address(), sizeof socketAddress) != 0)
        FailToBind(errno);
    if (listen(singletonSocket.Get(), BACKLOG) != 0)
        Error("Could not listen on singleton socket file \"%s\", error: \"%s\"", singletonSocketPath,
              std::strerror(errno));
}

void ReceiveCommands(const UniqueFd& connection) {
    std::string commands;
    char buffer[READ_SIZE];
    // Zero is the end of the stream, which comes when the sender closes its side. An error is -1,
    // so it enters the body too.
    while (const ssize_t count = read(connection.Get(), buffer, sizeof buffer)) {
        if (count > 0) {
            commands.append(buffer, count);
        } else if (errno != EINTR) {
            Log::Warn("Singleton socket read() failed: %s", std::strerror(errno));
            // What arrived before the failure is dropped, so a command cut in half is never run.
            return;
        }
    }
    Cmd::BufferCommandText(commands);
}

void ReadSingletonSocket(UniqueFd listener) {
    while (true) {
        if (const UniqueFd connection{accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC)})
            ReceiveCommands(connection);
        else if (errno != EINTR)
            return Log::Warn("Singleton socket accept() failed: %s", std::strerror(errno));
    }
}

} // namespace

void SetUpSingleInstance(std::string_view commands) {
    ChooseSocketPath();
    // Must come before the lock is tried, because a held lock is a fatal error and would leave no
    // chance to forward.
    if (UniqueFd connection = ConnectToRunningInstance()) {
        const bool forwarded = ForwardCommands(std::move(connection), commands);
        CON_Shutdown_TTY();
        OSExit(forwarded ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    TakeLock();
    Listen();
}

// Call it once, after the set-up. Starts that connect in between wait in the listen queue.
void StartSingletonSocketThread() {
    try {
        std::thread(ReadSingletonSocket, std::move(singletonSocket)).detach();
    } catch (const std::system_error& error) {
        Error("Could not create singleton socket thread: %s", error.what());
    }
}

void ReleaseSingleInstance() {
    // The exchange lets only one caller do the removal, however many ask.
    if (!haveSingletonLock.exchange(false))
        return;
    // The socket goes before the lock file. In the other order, a new start could lock a fresh
    // file and bind its own socket, which would then be deleted here.
    RemoveSocket();
    std::error_code ignored;
    FS::HomePath::DeleteFile(LockFileName(), ignored);
}

} // namespace Sys
