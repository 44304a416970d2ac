/*
 * Runs a module as a shared library on a thread of the engine. LoadModuleLibrary opens the
 * library, finds vmMain and hands both to a ThreadRunner, whose thread passes the socket to vmMain
 * and signals a future when it returns. Runner::Kill is not overridden, so the module ends only by
 * returning.
 */
#include <dlfcn.h>

#include <future>
#include <thread>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/vm/runner.h"

namespace VM {
namespace {

constexpr std::chrono::milliseconds EXIT_PATIENCE(500);

// unique_ptr does not call this for null, so a failed dlopen is never closed.
struct LibraryCloser {
    void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;
using EntryPoint = void (*)(int socket);

class ThreadRunner final : public Runner {
public:
    ThreadRunner(Library library, EntryPoint entry, int socket) : library_(std::move(library)) {
        // The thread may outlive this object, so it refers to nothing in it.
        std::promise<void> returned;
        returned_ = returned.get_future();
        thread_ = std::thread([entry, socket, returned = std::move(returned)]() mutable {
            entry(socket);
            returned.set_value();
        });
    }

    ~ThreadRunner() override {
        // The future gives the wait a time limit, which join lacks. The thread must be joined or
        // detached on either path, since destroying a joinable std::thread terminates the process.
        if (returned_.wait_for(EXIT_PATIENCE) == std::future_status::ready) {
            Log::Notice("Waiting for the VM thread...");
            thread_.join();
            return;
        }
        Log::Notice("The VM thread doesn't seem to stop, detaching it (bad things WILL ensue)");
        thread_.detach();
        // Its code is still running, so the library stays loaded for good.
        static_cast<void>(library_.release());
    }

private:
    // Declared first and so destroyed last, after the thread has been joined.
    Library library_;
    std::future<void> returned_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Runner> LoadModuleLibrary(UniqueFd socket, std::string path) {
    // A bare name would be looked for among the system's libraries.
    if (path.find('/') == std::string::npos)
        path.insert(0, "./");
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a call.
    Library library(dlopen(path.c_str(), RTLD_NOW));
    if (!library)
        Sys::Drop("VM: Failed to load shared library VM %s: %s", path, dlerror());
    const auto entry = reinterpret_cast<EntryPoint>(dlsym(library.get(), "vmMain"));
    if (!entry)
        Sys::Drop("VM: Could not find vmMain function in %s: %s", path, dlerror());

    try {
        auto runner = std::make_unique<ThreadRunner>(std::move(library), entry, socket.Get());
        // Given up only once the thread exists; if creating it throws, the UniqueFd still owns the
        // socket.
        socket.Release();
        return runner;
    } catch (const std::system_error& error) {
        Sys::Drop("VM: Could not create thread for VM: %s", error.what());
    }
}

} // namespace VM
