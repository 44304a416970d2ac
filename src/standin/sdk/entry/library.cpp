// The entry point of a native library, which the engine calls on a thread of its own.

#include "standin/sdk/module.h"

extern "C" [[gnu::visibility("default")]] void vmMain(int socket) {
    Module::Run(socket);
}
