/*
 * Checks how GameData lays a table of entity records, followed by one of client records, over a
 * memory region that the caller owns. Locate sets the view or drops on a layout that is invalid or
 * too large. Entity and Client then drop on a number or a record size that the layout cannot
 * serve. An empty drop text means that nothing dropped.
 */
#include <gtest/gtest.h>

#include "engine/server/game_data.h"
#include "support/drop.h"

using Testing::DropMessage;

TEST(GameData, RefusesALayoutThatDoesNotFitTheRegion) {
    // With MAX_GENTITIES at 8192, 8-byte entities and two 16-byte players fill it exactly: 65536 +
    // 32 = 65568 bytes. The whole entity table needs room even when the game counts only 10, so
    // 17-byte players, at 65570, are too much.
    std::vector<std::byte> region(8 * MAX_GENTITIES + 2 * 16);
    const std::pair<std::array<int, 3>, const char*> cases[] = {
        {{MAX_GENTITIES, 0, 0}, ""},
        {{MAX_GENTITIES + 1, 0, 0}, "SV_LocateGameData: Invalid game data parameters"},
        {{-1, 0, 0}, "SV_LocateGameData: Invalid game data parameters"},
        {{10, 6, 0}, "SV_LocateGameData: Invalid game data parameters"},
        {{10, 8, -4}, "SV_LocateGameData: Invalid game data parameters"},
        {{10, 8, 16}, ""},
        {{10, 8, 17}, "SV_LocateGameData: Shared memory region too small"},
    };
    for (const auto& [layout, message] : cases) {
        GameData data;
        EXPECT_EQ(DropMessage([&] { data.Locate(region, layout[0], layout[1], layout[2], 2); }), message)
            << layout[0] << " " << layout[1] << " " << layout[2];
    }
    GameData empty;
    // Records of size zero need no bytes, so even an empty region holds them.
    EXPECT_EQ(DropMessage([&] { empty.Locate({}, MAX_GENTITIES, 0, 0, 64); }), "");
}

TEST(GameData, ChecksEveryRecordAgainstTheRegion) {
    std::vector<std::byte> region(GameDataSize(sizeof(sharedEntity_t), 600, 2));
    GameData data;
    data.Locate(region, 3, sizeof(sharedEntity_t), 600, 2);
    // The bound is the size of the table, not the 3 entities given to Locate.
    EXPECT_EQ(data.Entity(MAX_GENTITIES - 1).data(), region.data() + (MAX_GENTITIES - 1) * sizeof(sharedEntity_t));
    EXPECT_EQ(data.Client(1, 600).data(), region.data() + MAX_GENTITIES * sizeof(sharedEntity_t) + 600);
    EXPECT_EQ(DropMessage([&] { data.Entity(MAX_GENTITIES); }), "SV_GentityNum: bad num 8192");
    EXPECT_EQ(DropMessage([&] { data.Entity(-1); }), "SV_GentityNum: bad num -1");
    EXPECT_EQ(DropMessage([&] { data.Client(2, 600); }), "SV_GameClientNum: bad num");
    EXPECT_NE(DropMessage([&] { data.Client(0, 601); }), "");

    // A game whose records are smaller than what the server reads ends, rather than be read past its records.
    GameData small;
    small.Locate(region, 3, 8, 4, 2);
    EXPECT_NE(DropMessage([&] { small.Entity(1); }), "");
    EXPECT_NE(DropMessage([&] { small.Client(0, 600); }), "");
    // Before any Locate no number is valid, not even 0.
    EXPECT_EQ(DropMessage([] { GameData().Entity(0); }), "SV_GentityNum: bad num 0");
}

TEST(GameData, KeepsTheOldViewWhenANewLayoutFails) {
    std::vector<std::byte> region(GameDataSize(sizeof(sharedEntity_t), 0, 0));
    GameData data;
    data.Locate(region, 5, sizeof(sharedEntity_t), 0, 0);
    EXPECT_NE(DropMessage([&] { data.Locate({}, 5, sizeof(sharedEntity_t), 0, 0); }), "");
    EXPECT_EQ(data.Entity(4).data(), region.data() + 4 * sizeof(sharedEntity_t));
}
