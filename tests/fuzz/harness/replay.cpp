// Runs a fuzz target on its seeds, on shortened copies of them, and on the files in the folder that is given.

#include <filesystem>

#include "common/errors.h"
#include "fuzz/harness/fuzz.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    std::vector<Bytes> inputs;
    for (const Bytes& seed : Fuzz::Seeds()) {
        for (size_t eighths = 0; eighths <= 8; eighths++)
            inputs.push_back(ToBytes(ByteSpan(seed).first(seed.size() * eighths / 8)));
    }
    if (argc > 1 && std::filesystem::exists(argv[1])) {
        for (const auto& kept : std::filesystem::directory_iterator(argv[1]))
            inputs.push_back(ToBytes(Testing::ReadFile(kept.path())));
    }

    for (const Bytes& input : inputs) {
        try {
            Fuzz::Run(input);
        } catch (const Sys::DropErr&) {
        }
    }
    std::printf("Replayed %zu inputs\n", inputs.size());
    return inputs.empty();
}
