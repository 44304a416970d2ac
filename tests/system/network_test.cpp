#include <gmock/gmock.h>

#include "system/harness/engine.h"

using namespace Testing;
using testing::AllOf;
using testing::HasSubstr;

TEST(Network, OpensItsSocketsAtStartAndAgainOnRestart) {
    Engine engine({.settings = {{"net_qport", "70000"}}});
    engine.WaitUntilReady();
    EXPECT_THAT(engine.Log(),
                AllOf(HasSubstr("Opening IP6 socket: [::1]:*\n"), HasSubstr("Opening IP socket: 127.0.0.1:*\n")));
    EXPECT_NE(engine.Get("net_currentPort"), "0");

    // A qport out of range is replaced by a random one, which then stays.
    const int qport = std::stoi(engine.Get("net_qport"));
    EXPECT_TRUE(qport >= 0 && qport <= UINT16_MAX) << qport;
    EXPECT_EQ(engine.Run("set net_qport 5"), "net_qport can only be set at program initalization.");

    engine.Run("set net_enabled 1; net_restart");
    EXPECT_EQ(engine.Get("net_currentPort6"), "0");
    EXPECT_NE(engine.Get("net_currentPort"), "0");
}
