/*
 * Joins libFuzzer to a target's Run and Seeds: the seeds are first written to the folder in
 * TORVEX_SEED_DIR, if that is set, and then each input is run, with a drop taken as a normal end.
 */
#include <fstream>

#include "common/errors.h"
#include "fuzz/harness/fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TORVEX_SEED_DIR")) {
        int number = 0;
        for (const Bytes& seed : Fuzz::Seeds())
            std::ofstream(Str::Format("%s/seed-%d", folder, number++), std::ios::binary) << AsText(seed);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Fuzz::Run(std::as_bytes(std::span(data, size)));
    } catch (const Sys::DropErr&) {
    }
    return 0;
}
