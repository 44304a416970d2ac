// Building every permutation from nothing, against only compiling and linking the same texts.

#include <sys/wait.h>
#include <unistd.h>

#include "common/unique_fd.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/glsl/permutations.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "harness/bench.h"
#include "support/renderer/renderer_host.h"
#include "support/virtual_display.h"

namespace {

// With the warm-up, each side runs six times, which makes twelve processes in all.
constexpr int ROUNDS = 5;

/// The driver remembers what it has compiled, so each measurement gets a renderer in a process of its own.
double InFreshProcess(double (*measure)()) {
    Testing::UseVirtualDisplay();
    int ends[2];
    Bench::Check(pipe(ends) == 0, "no pipe");
    UniqueFd reader(ends[0]), writer(ends[1]);
    double seconds = 0;
    pid_t child = fork();
    if (child == 0) {
        {
            // The inner block destroys the renderer before _exit, which runs no destructors. The
            // variable turns off Mesa's shader cache on disk, which would outlive the process and
            // speed up later rounds.
            Testing::RendererHost host({.environment = {{"MESA_SHADER_CACHE_DISABLE", "true"}}});
            seconds = measure();
        }
        // _exit also leaves alone the output buffers and exit handlers that the child copied from
        // its parent.
        _exit(write(writer.Get(), &seconds, sizeof(seconds)) == sizeof(seconds) ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // The status must be tested first: this process still holds the writing end, so reading an
    // empty pipe after a failed child would block forever. The child can finish before anyone
    // reads, because one double fits in the pipe's buffer.
    Bench::Check(status == 0 && read(reader.Get(), &seconds, sizeof(seconds)) > 0, "the measurement failed");
    return seconds;
}

double Ours() {
    // Stays outside the timing, which covers only setting up and building anew.
    GLSL_ShutdownGPUShaders();
    return Bench::Time([] {
        GLSL_InitGPUShaders();
        GLSL_BuildAll();
    });
}

GLuint Compile(GLenum type, const std::string& text) {
    GLuint shader = glCreateShader(type);
    const char* pointer = text.c_str();
    glShaderSource(shader, 1, &pointer, nullptr);
    // The compile status is not queried here, since a shader that failed to compile also fails the
    // link, which Bare checks.
    glCompileShader(shader);
    return shader;
}

/// The vertex and fragment text of each legal permutation. The default settings call for no compute program.
std::vector<std::pair<std::string, std::string>> AllSources() {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const ProgramSpec& spec : ProgramCatalogue()) {
        if (!*spec.variable)
            continue;
        UniformLayout layout = LayOutUniforms(spec.uniforms, spec.useMaterialSystem);
        Permutations permutations(spec, layout);
        // Each bit switches one macro, so three macros give the values 0 to 7, of which only the
        // legal ones are kept.
        for (MacroBits macros = 0; macros < 1u << spec.macros.size(); macros++) {
            if (IsLegalPermutation(spec.macros, macros))
                sources.emplace_back(permutations.Source(ShaderStage::VERTEX, macros),
                                     permutations.Source(ShaderStage::FRAGMENT, macros));
        }
    }
    return sources;
}

double Bare() {
    // The texts are put together before the clock starts, so that the yardstick holds only the
    // driver's work.
    auto sources = AllSources();
    // The version declaration leads because GLSL allows only blanks and comments before it.
    std::string deformText = gl_shaderManager.headers.versionDeclaration + gl_shaderManager.headers.vertex +
                             DeformStepsLine({}) + '\n' + gl_shaderManager.deformShaders.Source();
    return Bench::Time([&] {
        // Compiled once and attached to every program, as GL can link several vertex shader
        // objects into one program.
        GLuint deform = Compile(GL_VERTEX_SHADER, deformText);
        for (const auto& [vertex, fragment] : sources) {
            GLuint program = glCreateProgram();
            for (GLuint shader : {Compile(GL_VERTEX_SHADER, vertex), deform, Compile(GL_FRAGMENT_SHADER, fragment)})
                glAttachShader(program, shader);
            glLinkProgram(program);
            GLint linked = GL_FALSE;
            // Asking for the status makes the driver finish a link that it may have put off or
            // moved to another thread, so the time includes it.
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            Bench::Check(linked, "a permutation does not link");
        }
    });
}

const Bench::Case cold("glsl-cold", 1.2, [] {
    return Bench::CompareMeasured([] { return InFreshProcess(Ours); }, [] { return InFreshProcess(Bare); }, ROUNDS);
});

} // namespace
