// Makes one of the sample game's paks. The build runs it.

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/text.h"
#include "standin/content/assets.h"
#include "standin/content/yard/yard.h"

namespace {

void MakePak(std::string_view recipe, const std::string& output, const std::string& dataFolder,
             std::span<const std::string> files) {
    Content::Pak pak;
    if (recipe == "base")
        Content::AddBaseAssets(pak);
    else if (recipe == "yard")
        Content::AddYardAssets(pak);
    else
        throw std::runtime_error(Str::Format("there is no pak '%s'", recipe));

    pak.AddFolder(dataFolder);
    for (std::string_view file : files) {
        // Takes the name off the front and leaves the path in the argument: "a.txt=out/a.txt" adds
        // out/a.txt under the name a.txt.
        std::string_view name = Str::TakeUntil(file, '=');
        pak.AddFile(name, std::string(file));
    }
    // Comes last, so an unknown recipe throws before the output is saved.
    pak.Save(output);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The three required arguments also make the subspan below valid; it is empty when no files
    // are listed.
    if (args.size() < 3) {
        std::fputs("usage: make_pak base|yard <output> <data folder> [<name>=<file>...]\n", stderr);
        return 2;
    }
    try {
        MakePak(args[0], args[1], args[2], std::span(args).subspan(3));
        return 0;
    } catch (const std::exception& error) {
        // Exit code 1 tells a failed pak from wrong usage, which gives 2.
        std::fprintf(stderr, "make_pak: %s\n", error.what());
        return 1;
    }
}
