// A driver's info log and the source that it is about, parted by a zero byte.

#include "common/text.h"
#include "engine/renderer/glsl/compile_report.h"
#include "fuzz/harness/fuzz.h"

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

std::vector<Bytes> Fuzz::Seeds() {
    std::string source =
        '\0' + std::string("#version 450\n\tx = x + 1;\n\t\t\n#line 2147483647\n\n#line 10000 // a\ny\n");
    return {
        ToBytes("0:2(3): error: x\n0:3(1): error\n0:10000: error\n" + source),
        ToBytes("0(2) : error C1008: undefined variable \"x\"\n0(3) : \"\t\"\n" + source),
        ToBytes("ERROR: 0:2: x\nWARNING: 0:5: y\n" + source),
    };
}
