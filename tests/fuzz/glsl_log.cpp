// A driver's info log and the source that it is about, parted by a zero byte.

#include "common/text.h"
#include "engine/renderer/glsl/compile_report.h"
#include "fuzz/harness/fuzz.h"
#include "support/temp_dir.h"

void Fuzz::Run(ByteSpan input) {
    std::string_view source = AsText(input);
    std::string_view log = Str::TakeUntil(source, '\0');
    for (auto vendor : {glDriverVendor_t::ATI, glDriverVendor_t::MESA, glDriverVendor_t::NVIDIA}) {
        std::vector<InfoLogEntry> entries = ParseInfoLog(log, vendor).value();
        for (const InfoLogEntry& entry : entries)
            Check(entry.line >= 0 && log.find(entry.error) != log.npos);
        for (int version : {120, 450})
            Check(ListSource(source, entries, version).size() >= ListSource(source, {}, version).size());
    }
}

namespace {

/// The reference compiler's log of a shader with faults in three places, and that shader.
Bytes CompilerLog() {
    const std::string source = "#version 450\nvoid main() {\n\tx = 1;\n#line 40\n\tfloat y = z\n}\n#error last\n";
    Testing::TempDir dir;
    // It names the file on the first line, and fails, which the pipe hides.
    const std::string log =
        Testing::Shell(Str::Format("glslangValidator -C '%s' | tail -n +2", dir.Write("a.frag", source)));
    return ToBytes(log + '\0' + source);
}

} // namespace

std::vector<Bytes> Fuzz::Seeds() {
    // No driver can be had here, so their logs are written out as they give them.
    std::string source =
        '\0' + std::string("#version 450\n\tx = x + 1;\n\t\t\n#line 2147483647\n\n#line 10000 // a\ny\n");
    return {
        ToBytes("0:2(3): error: x\n0:3(1): error\n0:10000: error\n" + source),
        ToBytes("0(2) : error C1008: undefined variable \"x\"\n0(3) : \"\t\"\n" + source),
        CompilerLog(),
    };
}
