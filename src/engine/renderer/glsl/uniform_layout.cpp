/*
 * Decides where a program's uniforms live and rewrites its GLSL to match. LayOutUniforms sorts and
 * places the slots; ShaderPostProcess then walks them in that same order to write the Material
 * struct, so word offsets and GLSL members agree only as long as both use one layout. KINDS
 * supplies the sizes to the first and the type names to the second.
 */
#include "engine/renderer/glsl/uniform_layout.h"

#include <algorithm>

#include "common/text.h"
#include "engine/renderer/glsl/catalogue.h"

namespace {

/// Sizes are in words, of one element.
struct KindInfo {
    std::string_view type;
    uint32_t size;
    uint32_t alignment;
};

/// By UniformKind. A sampler counts as its bindless handle, since the material system always uses those.
constexpr KindInfo KINDS[] = {
    {"float", 1, 1},     {"int", 1, 1},       {"uint", 1, 1},        {"bool", 1, 1}, {"vec2", 2, 2},
    {"vec3", 3, 4},      {"vec4", 4, 4},      {"mat4", 16, 4},       {"vec4", 4, 4}, {"mat4", 16, 4},
    {"sampler2D", 2, 2}, {"sampler3D", 2, 2}, {"samplerCube", 2, 2}, {"", 0, 0},
};
// KINDS is indexed by the enum's value, so a new kind needs a row at the same place. The check
// catches a missing row, not a swapped one.
static_assert(std::size(KINDS) == static_cast<size_t>(UniformKind::BLOCK) + 1);

const KindInfo& KindOf(const UniformSlot& slot) {
    return KINDS[static_cast<int>(slot.info->kind)];
}

// `alignment` must not be 0, which rules out BLOCK. RoundUp(5, 4) is 8 / 4 * 4 = 8.
uint32_t RoundUp(uint32_t words, uint32_t alignment) {
    return (words + alignment - 1) / alignment * alignment;
}

std::string Declaration(std::string_view type, const UniformInfo& uniform) {
    std::string extent = uniform.components ? Str::Format("[ %d ]", uniform.components) : "";
    return Str::Format("%s %s%s;\n", type, uniform.name, extent);
}

std::string RecordMember(const UniformSlot& slot) {
    const UniformInfo& uniform = *slot.info;
    std::string text = "  " + Declaration(IsSampler(uniform.kind) ? "uvec2" : KindOf(slot).type, uniform);
    // std430 would let a following scalar slip into the fourth word of a vec3, while the layout
    // counts 4 words for it. The named int fills that word.
    if (uniform.kind == UniformKind::VEC3)
        text += Str::Format("  int %s_padding;\n", uniform.name);
    return text;
}

/// material_fp.glsl turns the "_initial" handles into samplers.
std::string RecordAccess(const UniformInfo& uniform) {
    return Str::Format(IsSampler(uniform.kind) ? "#define %s_initial uvec2( materials[baseInstance].%s )\n"
                                               : "#define %s materials[baseInstance].%s\n",
                       uniform.name, uniform.name);
}

// Works line by line: a declaration goes only if "uniform" and ';' share its line, so the opening
// line of a uniform block without ';' stays. Global uniforms go too and return through `globals`.
std::string WithoutUniforms(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        std::string_view line = Str::TakeUntil(text, '\n');
        if (line.find("uniform") == line.npos || line.find(';') == line.npos)
            kept.append(line) += '\n';
    }
    return kept;
}

} // namespace

UniformLayout LayOutUniforms(std::span<const ProgramUniform> uniforms, bool useMaterialSystem) {
    UniformLayout layout;
    for (const ProgramUniform& uniform : uniforms) {
        bool inRecord = useMaterialSystem && !uniform.info->global && uniform.info->kind != UniformKind::BLOCK;
        layout.slots.push_back({uniform.info, uniform.unit, inRecord});
    }

    // In order of falling alignment, no member needs a gap in front of it.
    auto rank = [](const UniformSlot& slot) { return slot.inRecord ? KindOf(slot).alignment : 0; };
    // Slots outside the record rank 0 and end up last; equal ranks keep the program's order.
    std::stable_sort(layout.slots.begin(), layout.slots.end(),
                     [&](const UniformSlot& a, const UniformSlot& b) { return rank(a) > rank(b); });

    for (UniformSlot& slot : layout.slots) {
        const KindInfo& kind = KindOf(slot);
        if (slot.inRecord) {
            slot.offset = layout.std430Size;
            // Non-arrays have 0 components and count as one element. A vec3 takes 4 words, a mat4
            // array of 5 takes 80.
            layout.std430Size += RoundUp(kind.size, kind.alignment) * std::max<uint32_t>(slot.info->components, 1);
        } else if (!slot.info->components) {
            // Arrays outside the record get no firewall words, and their offset stays 0.
            slot.offset = layout.firewallSize;
            layout.firewallSize += kind.size;
        }
    }
    // The first slot has the largest alignment. A vec4 and a float make 5 words, rounded to 8, so
    // padding is 3. With size 0 there may be no slot to ask.
    if (layout.std430Size > 0)
        layout.padding = RoundUp(layout.std430Size, rank(layout.slots.front())) - layout.std430Size;
    return layout;
}

std::string ShaderPostProcess(const UniformLayout& layout, std::string_view text) {
    if (layout.std430Size == 0)
        return std::string(text);

    std::string members, accesses, globals;
    for (const UniformSlot& slot : layout.slots) {
        if (slot.inRecord) {
            members += RecordMember(slot);
            accesses += RecordAccess(*slot.info);
        } else if (slot.info->global) {
            globals += "uniform " + Declaration(KindOf(slot).type, *slot.info);
        }
    }
    for (uint32_t i = 0; i < layout.padding; i++)
        members += Str::Format("  int material_padding%d;\n", i);

    // The struct must precede the access macros, which would otherwise rewrite the names of its
    // own members.
    return Str::Format(
        "#define USE_MATERIAL_SYSTEM\n"
        "\nstruct Material {\n%s};\n\n"
        "layout(std430, binding = 0) readonly buffer materialsSSBO {\n  Material materials[];\n};\n\n"
        "%s\n%s\n%s",
        members, accesses, globals, WithoutUniforms(text));
}
