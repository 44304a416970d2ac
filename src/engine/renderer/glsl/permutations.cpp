/*
 * Builds and keeps the programs of one shader, one for each requested pair of macro set and deform
 * shader. Get returns a finished program or calls Build, which asks the binary cache or else
 * links; Link compiles the stages unless another deform index has already needed them. The
 * constructor prepares the text of the stages and a checksum once, and Source later puts headers
 * and macros in front. Headers and deform shaders come from gl_shaderManager and must be ready
 * before the constructor runs.
 */
#include "engine/renderer/glsl/permutations.h"

#include <algorithm>

#include "common/md5.h"
#include "common/text.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/compile_report.h"
#include "engine/renderer/glsl/compiler.h"
#include "engine/renderer/glsl/engine_constants.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "engine/renderer/glsl/sources.h"

namespace {

/// By ShaderStage.
constexpr std::string_view FILE_SUFFIXES[] = {"_vp.glsl", "_fp.glsl", "_cp.glsl"};

// A last line without a line break is not counted, so headers have to end in one for the numbering
// to fit.
int CountLines(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

/// Gives the block a binding point equal to its index.
GLint BindBlock(GLuint program, const char* name) {
    // A block that the program lacks, for example because the linker dropped it as unused, gives
    // -1.
    GLuint index = glGetUniformBlockIndex(program, name);
    if (index == GL_INVALID_INDEX)
        return -1;
    glUniformBlockBinding(program, index, index);
    return static_cast<GLint>(index);
}

/// Looks a uniform of the bound program up and, if it reads a texture, ties it to its unit.
GLint SetUpUniform(GLuint program, const UniformSlot& slot) {
    bool isBlock = slot.info->kind == UniformKind::BLOCK;
    if (isBlock && glConfig2.uniformBufferAvailable)
        return BindBlock(program, slot.info->name);

    // A uniform that the program lacks has location -1, which glUniform1i ignores without an
    // error.
    GLint location = glGetUniformLocation(program, slot.info->name);
    if (slot.unit != ProgramUniform::NO_UNIT)
        glUniform1i(location, slot.unit);
    return isBlock ? -1 : location;
}

} // namespace

// shaders_ gets a place for each macro set: 3 macros make 1 << 3 = 8.
Permutations::Permutations(const ProgramSpec& spec, const UniformLayout& layout)
    : spec_(spec), layout_(layout), shaders_(size_t{1} << spec.macros.size()) {
    if (spec.compute)
        stages_ = {{ShaderStage::COMPUTE}};
    else
        stages_ = {{ShaderStage::VERTEX}, {ShaderStage::FRAGMENT}};

    // The deform shader is part of every cached binary too.
    std::string everything = gl_shaderManager.deformShaders.Source();
    for (Stage& stage : stages_) {
        std::string headers = gl_shaderManager.headers.For(stage.stage);
        std::string fileName = Str::Format("%s%s", spec.mainShaderName, FILE_SUFFIXES[static_cast<int>(stage.stage)]);
        // ProcessInserts gets the line count of the headers, so that its numbers agree with the
        // #line that Source writes.
        stage.text = ShaderPostProcess(layout, ProcessInserts(GetShaderText(fileName), CountLines(headers)));
        everything += headers + stage.text;
    }
    // A change to headers, stage text or deform source gives another checksum, and the cache is
    // then asked for something else than before.
    checkSum_ = Com_BlockChecksum(AsBytes(everything));
}

shaderProgram_t* Permutations::Get(MacroBits macros, int deformIndex) {
    size_t perDeform = shaders_.size();
    macros &= perDeform - 1;
    // With 3 macros, deform index 2 and macro bits 5 give 2 * 8 + 5 = 21. A negative deformIndex
    // wraps to a huge number, fails the size test and is turned down below.
    size_t index = deformIndex * perDeform + macros;
    if (index < programs_.size() && programs_[index])
        return programs_[index].get();

    if (deformIndex < 0 || deformIndex >= gl_shaderManager.deformShaders.Count() ||
        !IsLegalPermutation(spec_.macros, macros))
        return nullptr;
    // Grows by whole blocks of perDeform. The programs are held by pointer, so those handed out
    // earlier stay where they are.
    programs_.resize(std::max(programs_.size(), (deformIndex + 1) * perDeform));
    // If Build throws, the place stays empty and the next request tries again.
    programs_[index] = Build(macros, deformIndex);
    return programs_[index].get();
}

std::string Permutations::MacroNames(MacroBits macros) const {
    std::string names;
    for (size_t i = 0; i < spec_.macros.size(); i++) {
        // Bit i stands for macro i, so 5 names macros 0 and 2.
        if (macros >> i & 1)
            names.append(MacroName(spec_.macros[i])) += ' ';
    }
    return names;
}

std::string Permutations::AllMacroNames(MacroBits macros) const {
    return MacroNames(macros) + (spec_.fixedMacro.empty() ? "" : Str::Format("%s ", spec_.fixedMacro));
}

std::string Permutations::Source(ShaderStage stage, MacroBits macros) const {
    std::string source = gl_shaderManager.headers.For(stage);
    // Counted before the macros are added, so that they do not shift the numbers. After 200 header
    // lines this is 201, and the directive says 200 below GLSL 3.30 but 201 from there on.
    int firstLine = CountLines(source) + 1;

    std::string names = AllMacroNames(macros);
    for (std::string_view name : Str::Split(names, ' '))
        source += DefineInt(name, 1);
    // The inserts number the text as if it followed the headers directly.
    source += Str::Format("#line %d\n", firstLine - LineDirectiveBias(glConfig2.glslVersion));

    return source + (stage == ShaderStage::FRAGMENT ? stages_.back() : stages_.front()).text;
}

const std::vector<GL::Shader>& Permutations::CompileGPUShaders(MacroBits macros) {
    if (shaders_[macros].empty()) {
        std::string names = AllMacroNames(macros);
        Log::Debug("building %s shader permutation with macro: %s", spec_.name, names.empty() ? "none" : names);

        // Stored only when complete, so a compile error leaves no half set behind.
        std::vector<GL::Shader> shaders;
        for (const Stage& stage : stages_)
            shaders.push_back(CompileShader(spec_.name, Source(stage.stage, macros), stage.stage));
        shaders_[macros] = std::move(shaders);
    }
    return shaders_[macros];
}

GL::Program Permutations::Link(MacroBits macros, int deformIndex) {
    const std::vector<GL::Shader>& own = CompileGPUShaders(macros);
    if (spec_.compute)
        return LinkProgram(std::array{own[0].Get()});
    // The vertex stage consists of two objects here: the program's own and the deform shader,
    // which defines DeformVertex.
    return LinkProgram(std::array{own[0].Get(), gl_shaderManager.deformShaders[deformIndex].Get(), own[1].Get()});
}

std::unique_ptr<shaderProgram_t> Permutations::Build(MacroBits macros, int deformIndex) {
    int start = Sys::Milliseconds();
    BinaryCache& cache = gl_shaderManager.binaryCache;
    // Higher indices are given out in the order of requests and are not among the keys handed to
    // the cache, so their programs could not be told apart there.
    bool cacheable = deformIndex == 0;

    auto built = std::make_unique<shaderProgram_t>();
    if (cacheable)
        built->program = cache.Load(spec_, checkSum_, macros);
    if (!built->program) {
        built->program = Link(macros, deformIndex);
        if (cacheable)
            cache.Save(spec_, checkSum_, macros, built->program);
    }

    built->uniformFirewall.resize(layout_.firewallSize);
    // Texture units are set on the bound program. Linking and loading a binary both reset
    // uniforms, so this is needed either way.
    GL_BindProgram(built->program.Get());
    // The locations run parallel to the slots of the layout, so a -1 is stored too.
    for (const UniformSlot& slot : layout_.slots)
        built->uniformLocations.push_back(SetUpUniform(built->program.Get(), slot));
    GL_BindNullProgram();

    GL_CheckErrors();
    gl_shaderManager.totalBuildTime += Sys::Milliseconds() - start;
    return built;
}
