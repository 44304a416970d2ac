/*
 * Checks that the server.private setting reads as one of four numbered levels, and that a value
 * outside them leaves the setting as it was.
 */
#include <gtest/gtest.h>

#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"
#include "engine/server/cvars.h"
#include "support/core/cvar_guard.h"

TEST(ServerPrivate, TakesOnlyTheFourLevelsByNumber) {
    const Testing::CvarGuard cvars;
    using Type = Cvar::ValueType<ServerPrivate>;
    for (auto [text, level] : {std::pair{"0", ServerPrivate::ADVERTISE_EVERYTHING}, {"+3", ServerPrivate::LAN_ONLY}})
        EXPECT_EQ(Type::Parse(text), level) << text;
    // Parsing takes the whole text, so a trailing space or a fraction is refused.
    for (const char* text : {"", "-1", "4", "1.0", "lan", "2 "})
        EXPECT_FALSE(Type::Parse(text)) << text;
    EXPECT_EQ(Cvar::FormatCvarValue(ServerPrivate::ANSWER_STATUS), "1");

    Cvar::SetValueForce("server.private", "1");
    // 4 is one past the last level. It is refused rather than lowered to 3, so the 1 set before
    // remains.
    Cvar::SetValueForce("server.private", "4");
    EXPECT_EQ(server_private.Get(), ServerPrivate::ANSWER_STATUS);
    EXPECT_EQ(Cvar::GetValue("server.private"), "1");
    EXPECT_TRUE(Cvar::FindRecord("server.private")->description.starts_with("\"1^*\" - server private - "));
}
