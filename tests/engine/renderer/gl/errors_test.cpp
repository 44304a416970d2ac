/*
 * Checks how OpenGL errors and debug messages reach the log or fail a test, depending on the
 * console variables that filter them. Each test provokes the driver itself, with an invalid call
 * or an inserted message, and then looks at what was reported.
 */
#include "engine/renderer/gl/errors.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "engine/renderer/gl/api.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;
using Testing::RunCommands;

TEST(GLErrors, AreReportedOnlyWhenAskedForAndFailTheTest) {
    // The error stays pending in OpenGL until it is fetched, so the check made while reporting is
    // off leaves it for the second one. Exactly one failure is expected, so a report from the
    // first check would fail the test too.
    const auto provoke = [] {
        RendererHost host;
        RunCommands("r_checkGLErrors -1");
        glEnable(GL_RED);
        GL_CheckErrors();
        RunCommands("r_checkGLErrors 1");
        GL_CheckErrors_("here", 7);
    };
    EXPECT_NONFATAL_FAILURE(provoke(), "OpenGL error GL_INVALID_ENUM detected at here:7");
}

TEST(GLErrors, DebugMessagesAreFilteredByTypeAndSeverity) {
    // The pairs sit on either side of a limit: a medium message is dropped at minimum 4 and logged
    // at 3, a notification dropped at 2 and logged at 1.
    const struct {
        int mode, minimum;
        GLenum type, severity;
        const char* logged;
    } cases[] = {
        {0, 1, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, ""},
        {1, 1, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, ""},
        {5, 4, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, ""},
        {5, 3, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM,
         "^3Warn: DEBUG_TYPE_PERFORMANCE: severity: med msg: x"},
        {7, 2, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_NOTIFICATION, ""},
        {7, 1, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_NOTIFICATION,
         "^3Warn: DEBUG_TYPE_MARKER: severity: notification msg: x"},
    };
    RendererHost host({.settings = {{"r_glDebugProfile", "on"}}});
    for (const auto& c : cases) {
        RunCommands(Str::Format("r_glDebugMode %d; r_glDebugSeverity %d", c.mode, c.minimum));
        host.Log().Clear();
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, c.type, 0, c.severity, 1, "x");
        EXPECT_EQ(host.Log().Text(), c.logged);
    }

    host.Log().Clear();
    // The last case leaves mode 7 and severity 1 set, so only r_logFile can hold this comment
    // back.
    GLimp_LogComment("unseen");
    RunCommands("r_logFile 1");
    // The comment is cut at 4095 characters: the "<" and 4094 of the 5000 letters.
    GLimp_LogComment("<%s", std::string(5000, 'm'));
    EXPECT_FALSE(host.Log().Contains("unseen"));
    EXPECT_TRUE(host.Log().Text().ends_with("DEBUG_TYPE_OTHER: severity: med msg: <" + std::string(4094, 'm')));
}

} // namespace
