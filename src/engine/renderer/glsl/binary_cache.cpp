/*
 * Keeps linked GLSL programs as driver binaries in the homepath, so that later starts can skip
 * compiling them. Reset fingerprints the driver, Load looks for a usable file, and Save writes one
 * after a program has been built from source. Load and Save build the same path and the same
 * checksums, which is how a file is found again and recognised as outdated. Every failure to load
 * yields an empty program, meaning that the caller has to compile.
 */
#include "engine/renderer/glsl/binary_cache.h"

#include <algorithm>

#include "common/md5.h"
#include "common/text.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/cache_file.h"
#include "engine/renderer/glsl/catalogue.h"
#include "engine/renderer/glsl/compiler.h"
#include "engine/renderer/glsl/sources.h"

namespace {

Cvar::Cvar<bool> r_glslCache("r_glslCache", "cache compiled GLSL shader binaries in the homepath", Cvar::NONE, true);

// All three conditions must hold, and both Load and Save ask, so a setting of `shaderpath` stops
// reading and writing alike.
bool CacheInUse() {
    return r_glslCache.Get() && shaderpath.Get().empty() && glConfig2.programBinaryAvailable;
}

// Each combination of macros has a file of its own: a program named "generic" with macro bits 5
// goes to glsl/generic/generic_5.bin.
std::string CachePath(const ProgramSpec& spec, MacroBits macros) {
    return Str::Format("glsl/%s/%s_%u.bin", spec.name, spec.name, macros);
}

/// Any other format would raise a GL error.
bool DriverKnowsFormat(uint32_t format) {
    // A driver may report no formats at all; the list is then empty and every binary is turned
    // down.
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    std::vector<GLint> formats(count);
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    return std::count(formats.begin(), formats.end(), static_cast<GLint>(format)) > 0;
}

GL::Program ProgramFromBinary(const CachedBinary& cached) {
    if (!DriverKnowsFormat(cached.format))
        return {};
    GL::Program program = GL::Program::Create();
    glProgramBinary(program.Get(), cached.format, cached.binary.data(), static_cast<GLsizei>(cached.binary.size()));
    // A driver may still reject a binary whose format it knows. That shows as a failed link, not
    // as a crash, and leads back to compiling.
    if (!IsLinked(program))
        return {};
    return program;
}

} // namespace

// Must run after the GL strings are recorded and before the first Load or Save. A driver update
// changes the version string and with it the checksum, which makes the existing files foreign.
void BinaryCache::Reset() {
    std::string driver = Str::Format("%s%s", Str::FromField(glConfig.glRenderer), Str::FromField(glConfig.glVersion));
    driverChecksum_ = Com_BlockChecksum(AsBytes(driver));
    invalidated_ = false;
}

GL::Program BinaryCache::Load(const ProgramSpec& spec, uint32_t sourceChecksum, MacroBits macros) {
    if (!CacheInUse() || invalidated_)
        return {};
    std::string path = CachePath(spec, macros);
    std::error_code error;
    std::string file = FS::HomePath::ReadFile(path, error);
    if (error)
        return {};

    // The file is held against the current sources, the driver and the program's macros, in the
    // same order in which Save wrote them.
    CachedBinary cached = ReadCacheFile(AsBytes(file), {sourceChecksum, driverChecksum_, spec.macros});
    switch (cached.status) {
    case CachedBinary::Status::USABLE: return ProgramFromBinary(cached);
    case CachedBinary::Status::STALE: break;
    case CachedBinary::Status::WRONG_SIZE: Log::Warn("Shader cache %s has wrong size", path); break;
    case CachedBinary::Status::FOREIGN:
        Log::Notice("Invalidating shader binary cache");
        // One foreign file is taken to speak for the whole cache, so no further file is read until
        // Reset. Save does not look at this flag and goes on replacing the old files one by one.
        invalidated_ = true;
        break;
    }
    return {};
}

void BinaryCache::Save(const ProgramSpec& spec, uint32_t sourceChecksum, MacroBits macros,
                       const GL::Program& program) const {
    if (!CacheInUse())
        return;
    GLint length = 0;
    // The length is 0 when the driver has no binary to give, and then no file is written.
    // Otherwise it sizes the buffer that glGetProgramBinary fills.
    glGetProgramiv(program.Get(), GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;

    Bytes binary(length);
    GLenum format = 0;
    glGetProgramBinary(program.Get(), length, nullptr, &format, binary.data());
    FS_WriteFile(CachePath(spec, macros),
                 WriteCacheFile({sourceChecksum, driverChecksum_, spec.macros}, format, binary));
}
