/*
 * Checks how shader text is found and put together, without starting a renderer. GetShaderText
 * takes a source from the built-in set or, once the fixture has switched the kind and the path,
 * from a folder that the test fills. ProcessInserts then replaces insert lines by such sources and
 * numbers the lines. Errors are expected as exceptions, notes in the captured log.
 */
#include "engine/renderer/glsl/sources.h"

#include <gmock/gmock.h>

#include "common/scope_exit.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/glsl/shader_exception.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/temp_dir.h"

namespace {

using testing::StartsWith;
using testing::ThrowsMessage;

/// Sources read from a folder of the test's, until the test ends.
class ExternalSources : public testing::Test {
protected:
    ExternalSources() { Cvar::SetValueForce("shaderpath", folder.Path()); }

    Testing::CvarGuard cvars_;
    ScopedValue<ShaderKind> kind_{shaderKind, ShaderKind::EXTERNAL};
    Testing::TempDir folder;
    Testing::LogCapture log;
};

TEST(BuiltInSources, AreFoundByTheirExactNames) {
    EXPECT_EQ(GetShaderText("generic_vp.glsl"),
              Testing::ReadFile(Testing::SourcePath("src/engine/renderer/shaders/generic_vp.glsl")));
    // Names are compared with their case.
    EXPECT_THAT([] { GetShaderText("Generic_vp.glsl"); },
                ThrowsMessage<ShaderException>("No shader found for shader: Generic_vp.glsl"));
}

TEST_F(ExternalSources, AreNormalisedAndComparedWithTheBuiltInOnes) {
    std::string builtIn(GetInternalShader("material_vp.glsl").value());
    std::string withCrLf;
    for (char c : builtIn)
        withCrLf += c == '\n' ? "\r\n" : std::string(1, c);
    std::string path = folder.Write("material_vp.glsl", withCrLf);
    EXPECT_EQ(GetShaderText("material_vp.glsl"), builtIn);
    // This is the whole log: line ends alone do not count as a difference.
    EXPECT_EQ(log.Take(), "Loading shader '" + path + "'");

    // One carriage return goes with each line feed; others stay.
    path = folder.Write("own.glsl", "a\r\r\nb\r");
    EXPECT_EQ(GetShaderText("own.glsl"), "a\r\nb\r");
    EXPECT_TRUE(log.Contains("Note shader file differs from built-in shader: " + path));
}

TEST_F(ExternalSources, MustExistAndHoldSomething) {
    folder.Write("empty.glsl", "");
    EXPECT_THAT([] { GetShaderText("empty.glsl"); },
                ThrowsMessage<ShaderException>(StartsWith("Shader from file is empty: ")));
    // The built-in source of this name does not step in.
    EXPECT_THAT([] { GetShaderText("generic_vp.glsl"); },
                ThrowsMessage<ShaderException>(StartsWith("Cannot load shader from file ")));
}

TEST_F(ExternalSources, InsertsAreNumberedAndGoOneLevelDeep) {
    folder.Write("a.glsl", "#insert b\n");
    folder.Write("b.glsl", "no line feed");
    EXPECT_EQ(ProcessInserts(" \t#insert a\n// #insert a\n#insert b\nlast", 40),
              "#line 10000 // a.glsl\n#insert b\n#line 41\n"
              "// #insert a\n"
              "#line 20000 // b.glsl\nno line feed\n#line 43\n"
              "last\n");
    EXPECT_THROW(ProcessInserts("#insert", 0), ShaderException);
}

} // namespace
