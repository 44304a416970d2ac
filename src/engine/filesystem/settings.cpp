/*
 * Defines the logger and the console variables that choose which paks load and bound what paks and
 * modules may take, and turns the MiB limits into bytes.
 */
#include "engine/filesystem/settings.h"

namespace FS {

const Log::Logger fsLogs("fs", "[FS]", Log::Level::NOTICE);

Cvar::Cvar<bool> fs_legacypaks("fs_legacypaks", "also load pk3s, ignoring version", Cvar::NONE, false);
Cvar::Cvar<int> fs_maxSymlinkDepth("fs_maxSymlinkDepth", "max depth of symlinks in zip paks (0 means disabled)",
                                   Cvar::NONE, 1);
// The numbers are the default, then the lowest and highest value; the highest, 1 << 20 MiB, is 1
// TiB.
Cvar::Range<Cvar::Cvar<int>> fs_maxMemberSize("fs_maxMemberSize", "MiB that a file read from a pak may hold",
                                              Cvar::NONE, 1024, 1, 1 << 20);
Cvar::Range<Cvar::Cvar<int>> fs_maxHeldSize("fs_maxHeldSize",
                                            "MiB that the files read from paks, and what is kept that was made of "
                                            "them, may hold at once, for the engine and for each module",
                                            Cvar::NONE, 2048, 1, 1 << 20);
// The lowest value is 0, unlike that of the two limits above: it refuses every write of at least
// one byte.
Cvar::Range<Cvar::Cvar<int>> fs_maxWrittenSize("fs_maxWrittenSize",
                                               "MiB that each start of a module may write to the home path", Cvar::NONE,
                                               256, 0, 1 << 20);
Cvar::Range<Cvar::Cvar<int>> fs_maxWrittenFiles("fs_maxWrittenFiles",
                                                "files and folders that each start of a module may make in the home "
                                                "path",
                                                Cvar::NONE, 1024, 0, 1 << 20);
Cvar::Cvar<std::string> fs_pakprefixes("fs_pakprefixes", "prefixes to look for paks to load", Cvar::NONE, "");

uint64_t MaxMemberBytes() {
    return uint64_t(fs_maxMemberSize.Get()) << 20;
}

uint64_t MaxHeldBytes() {
    // The default of 2048 already gives 2,147,483,648, one more than a 32-bit int holds, hence the
    // cast before the shift.
    return uint64_t(fs_maxHeldSize.Get()) << 20;
}

uint64_t MaxWrittenBytes() {
    return uint64_t(fs_maxWrittenSize.Get()) << 20;
}

} // namespace FS
