#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "engine/core/cvar_registry.h"
#include "engine/filesystem/home_path.h"
#include "engine/network/delta.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/messages.h"
#include "engine/server/snapshot_ring.h"
#include "engine/server/state.h"
#include "standin/content/map_builder.h"
#include "support/core/cvar_guard.h"
#include "support/drop.h"
#include "support/temp_dir.h"
#include "support/vm/module/messages.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

/// Two rooms that see each other, in two areas: x below 0 is room and area 0, above is room and area 1.
struct TwoRooms : testing::Test {
    Testing::CvarGuard cvars;

    TwoRooms() : region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 1)) {
        LoadRooms(1, true);

        MSG_InitNetcodeTables({{"time", 112, 32}}, sizeof(OpaquePlayerState));
        svs.clients = std::vector<client_t>(1);
        svs.snapshotEntityRing.assign(2048, entityState_t{});
        sv.state = SS_GAME;
        sv.lastSnapshot.assign(MAX_GENTITIES, 0);
        gameData.Locate(region, MAX_GENTITIES, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 1);
        viewer().state = CS_ACTIVE;
        viewer().hasEntity = true;
        Player().origin = {-128, 0, 32};
        Place(0, {-128, 0, 32});
    }
    /// Loads two rooms side by side, the second in area `secondArea`; unless they `seeEachOther`, each sees only
    /// itself.
    static void LoadRooms(int secondArea, bool seeEachOther) {
        Content::MapBuilder map;
        map.rooms = {{{{-256, -256, 0}, {0, 256, 128}}, 0}, {{{0, -256, 0}, {256, 256, 128}}, secondArea}};
        if (seeEachOther)
            map.sees = [](int, int) { return true; };
        else
            map.sees = [](int from, int to) { return from == to; };
        cm = CM_ParseMap("rooms", map.Write(), "");
        CM_FloodAreaConnections();
    }

    ~TwoRooms() override {
        gameData.Clear();
        CM_ClearMap();
        svs = serverStatic_t();
        sv = serverLevel_t();
    }

    client_t& viewer() { return svs.clients[0]; }
    OpaquePlayerState& Player() {
        return *reinterpret_cast<OpaquePlayerState*>(gameData.Client(0, sizeof(OpaquePlayerState)).data());
    }
    sharedEntity_t& Entity(int n) { return *reinterpret_cast<sharedEntity_t*>(gameData.Entity(n).data()); }

    /// Links an entity in the room of its point, with that room's cluster and area.
    sharedEntity_t& Place(int n, Vec3 origin, int flags = 0) {
        sharedEntity_t& entity = Entity(n);
        const int room = origin.x < 0 ? 0 : 1;
        entity.state.origin = origin;
        entity.placement = {
            .linked = 1, .flags = flags, .clusterCount = 1, .clusters = {room}, .area = room, .secondArea = -1};
        return entity;
    }

    std::vector<int> Seen() {
        clientSnapshot_t& frame = viewer().snapshots[0];
        SV_BuildClientSnapshot(viewer(), frame);
        std::vector<int> numbers;
        for (int i = 0; i < frame.entityCount; i++)
            numbers.push_back(svs.snapshotEntityRing[(frame.firstEntity + i) % svs.snapshotEntityRing.size()].number);
        return numbers;
    }

    std::vector<std::byte> region;
};

/// The game's module, here one that does what a test asks, so that a test can send the game a message.
struct RunningGame {
    RunningGame() {
        std::filesystem::create_symlink(Testing::BuildPath("bin/scripted-native-dll.so"),
                                        lib.Path("sgame-native-dll.so"));
        FS::libPath = lib.Path();
        Cvar::SetValue("vm.sgame.type", std::to_string(VM::TYPE_NATIVE_DLL));
        gvm.Create();
    }
    ~RunningGame() {
        gvm.Free();
        FS::libPath = libPath;
    }

    void Message() { gvm.SendMsg<Scripted::PingMsg>(); }

    const std::string libPath = FS::libPath;
    Testing::TempDir lib;
};

} // namespace

TEST_F(TwoRooms, ShowWhatTheOpenAreasAllow) {
    Place(1, {128, 0, 32});
    Place(2, {-64, 0, 32});
    Place(3, {-1, 0, 32}).placement.secondArea = 1; // a door between the two
    EXPECT_THAT(Seen(), ElementsAre(2, 3)) << "the viewer's own entity is never sent";
    EXPECT_EQ(viewer().snapshots[0].areaBytes, 1);
    EXPECT_EQ(viewer().snapshots[0].areaBits[0], 0xFE) << "a set bit marks an area that is not connected";

    CM_AdjustAreaPortalState(0, 1, true);
    EXPECT_THAT(Seen(), ElementsAre(1, 2, 3));
    CM_AdjustAreaPortalState(0, 1, false);
    EXPECT_THAT(Seen(), ElementsAre(2, 3));
}

TEST_F(TwoRooms, ObeyTheFlagsOfEachEntity) {
    Place(1, {-64, 0, 32}, SVF_NEVER_SEND);
    Place(2, {-64, 0, 32}, SVF_ONLY_SINGLE_CLIENT).placement.singleClient = 3;
    Place(3, {-64, 0, 32}, SVF_ALL_BUT_SINGLE_CLIENT).placement.singleClient = 3;
    Place(4, {-64, 0, 32}, SVF_CLIENT_MASK).placement.clientMaskLow = 1;
    Place(5, {-64, 0, 32}, SVF_CLIENT_MASK).placement.clientMaskLow = 2;
    Place(6, {128, 0, 32}, SVF_ALWAYS_SEND);
    Place(7, {128, 0, 32}, SVF_ALWAYS_SEND_IN_RANGE).placement.broadcastRange = 300;
    Place(8, {128, 0, 32}, SVF_ALWAYS_SEND_IN_RANGE).placement.broadcastRange = 200;
    Place(9, {128, 0, 32}).placement.clusterCount = 0;
    Place(ENTITYNUM_NONE, {-64, 0, 32}, SVF_ALWAYS_SEND);
    EXPECT_THAT(Seen(), ElementsAre(3, 4, 6, 7));
}

TEST_F(TwoRooms, MendNumbersAndRefuseAreasBeyondTheMap) {
    Place(1, {-64, 0, 32}).state.number = 7;
    Place(2, {128, 0, 32}).state.number = 9; // not sent, but mended all the same
    EXPECT_THAT(Seen(), ElementsAre(1));
    EXPECT_EQ(Entity(1).state.number, 1);
    EXPECT_EQ(Entity(2).state.number, 2);

    Place(3, {-64, 0, 32}).placement.secondArea = 2; // the first area joins, so the second is not asked
    EXPECT_THAT(Seen(), ElementsAre(1, 3));
    Place(4, {128, 0, 32}).placement.secondArea = 2;
    EXPECT_EQ(Testing::DropMessage([&] { Seen(); }), "area >= cm.numAreas");
}

TEST_F(TwoRooms, SendAMasterForItsDummiesAndLookThroughPortals) {
    Place(1, {128, 0, 32});
    Place(2, {-64, 0, 32}, SVF_DUMMY).state.otherEntityNum = 1;
    EXPECT_THAT(Seen(), ElementsAre(1));

    Place(2, {-64, 0, 32}, SVF_PORTAL).state.origin2 = {128, 0, 64};
    Place(3, {200, 0, 32});
    EXPECT_THAT(Seen(), ElementsAre(1, 2, 3));
    Entity(2).state.generic1 = 10; // a portal seen from too far away shows only itself
    EXPECT_THAT(Seen(), ElementsAre(2));
}

TEST_F(TwoRooms, LookFromASecondOriginOnceAtTheTop) {
    Place(1, {128, 0, 32});
    Place(0, {-128, 0, 32}, SVF_SECOND_VIEW).state.origin2 = {128, 0, 64};
    EXPECT_THAT(Seen(), ElementsAre(1));
}

TEST_F(TwoRooms, GiveAZombieNoEntitiesAndDropOnABadViewer) {
    Place(1, {-64, 0, 32});
    viewer().state = CS_ZOMBIE;
    EXPECT_THAT(Seen(), ElementsAre());
    viewer().state = CS_ACTIVE;
    Player().clientNum = -1;
    EXPECT_EQ(Testing::DropMessage([&] { Seen(); }), "SV_SvEntityForGentity: bad gEnt");
}

TEST_F(TwoRooms, ReachClustersUpToTheLastOneListed) {
    // It lists cluster 0, which the viewer in room 1 cannot see, but reaches on to cluster 1.
    LoadRooms(0, false);
    Player().origin = {128, 0, 32};
    Place(1, {-64, 0, 32}).placement.area = 0;
    EXPECT_THAT(Seen(), ElementsAre());
    Entity(1).placement.lastCluster = 1;
    EXPECT_THAT(Seen(), ElementsAre(1));
    Entity(1).placement.lastCluster = 1000; // clusters beyond the map are not visible, and not read
    EXPECT_THAT(Seen(), ElementsAre(1));
}

TEST_F(TwoRooms, FindEachEntityByTheClustersThatItsTestsAsk) {
    // Rooms that see only themselves, in one area; the viewer stands in room 0.
    LoadRooms(0, false);
    auto lists = [](std::vector<int> clusters) {
        entityPlacement_t placement{.linked = 1, .clusterCount = static_cast<int>(clusters.size()), .area = 0};
        std::copy_n(clusters.begin(), std::min<size_t>(clusters.size(), MAX_LISTED_CLUSTERS), placement.clusters);
        return placement;
    };
    std::vector<int> seventeen(16, 1);
    seventeen.push_back(0); // counted, but not listed
    const struct {
        entityPlacement_t placement;
        bool seen;
    } cases[] = {
        {lists({1, 0}), true},
        {lists({1, 1}), false},
        {lists({-1, 1000, 0}), true},
        {lists(seventeen), false},
        // Touching a range of clusters from the last listed one, which the viewer does or does not see.
        {{.linked = 1, .clusterCount = 1, .clusters = {1}, .lastCluster = 1, .area = 0}, false},
        {{.linked = 1, .clusterCount = 2, .clusters = {1, 0}, .lastCluster = 1, .area = 0}, true},
        {{.linked = 1, .flags = SVF_SEEN_BY_ORIGIN, .clusterCount = 1, .clusters = {1}, .originCluster = 0}, true},
        {{.linked = 1, .flags = SVF_SEEN_BY_ORIGIN, .clusterCount = 1, .clusters = {0}, .originCluster = 1}, false},
        {{.linked = 1, .flags = SVF_SEEN_BY_ORIGIN, .clusterCount = 1, .originCluster = -1, .area = 5}, false},
        {{.linked = 1, .flags = SVF_ALWAYS_SEND, .clusterCount = 0, .area = -1}, true},
        {{.linked = 1, .flags = SVF_ALWAYS_SEND_IN_RANGE, .broadcastRange = 1000, .clusterCount = 0}, true},
        {{.linked = 1, .flags = SVF_ALWAYS_SEND_IN_RANGE, .broadcastRange = 10, .clusterCount = 1, .clusters = {1}},
         false},
        {{.linked = 0, .flags = SVF_ALWAYS_SEND}, false},
    };
    std::vector<int> expected;
    for (int n = 1; n <= static_cast<int>(std::size(cases)); n++) {
        Entity(n).state.origin = {200, 0, 32};
        Entity(n).placement = cases[n - 1].placement;
        if (cases[n - 1].seen)
            expected.push_back(n);
    }
    EXPECT_THAT(Seen(), ElementsAreArray(expected));
}

TEST_F(TwoRooms, KeepTheWalkOfAllEntitiesWhereOneAddsOthers) {
    // Rooms that see only themselves, in one area; the viewer stands in room 0.
    LoadRooms(0, false);
    constexpr Vec3 ROOM_0{-64, 0, 32}, ROOM_1{128, 0, 32};
    auto put = [&](int n, Vec3 origin, int flags = 0) -> sharedEntity_t& {
        sharedEntity_t& entity = Place(n, origin, flags);
        entity.placement.area = 0;
        return entity;
    };
    // Of more than a snapshot holds, those of room 0 and one always sent from room 1.
    constexpr int MANY = 4200;
    std::vector<int> firstFound;
    for (int n = 1; n <= MANY && firstFound.size() < 2048; n++) {
        if (n % 2 || n == 2)
            firstFound.push_back(n);
    }
    const struct {
        const char* scene;
        std::function<void()> place;
        std::vector<int> seen;
    } scenes[] = {
        {"a portal into room 1, before entities of both rooms",
         [&] {
             put(1, ROOM_0, SVF_PORTAL).state.origin2 = {128, 0, 64};
             put(2, ROOM_1);
             put(3, ROOM_0);
             put(4, ROOM_1, SVF_NEVER_SEND);
         },
         {1, 2, 3}},
        {"a dummy of several masters, some of which it cannot stand for",
         [&] {
             put(1, ROOM_1).state.otherEntityNum = 3;
             put(2, ROOM_1, SVF_NEVER_SEND).state.otherEntityNum = 3;
             put(3, ROOM_0, SVF_DUMMY_OF_SEVERAL);
             put(4, ROOM_0).state.otherEntityNum = 3; // seen for itself too, and sent once
             put(5, ROOM_1).state.otherEntityNum = 3;
             Entity(5).placement.linked = 0;
             put(6, ROOM_1).state.otherEntityNum = 7;
         },
         {1, 4}},
        {"sv_novis, which keeps the flags and the link but no test of clusters or areas",
         [&] {
             Cvar::SetValue("sv_novis", "1");
             put(1, ROOM_1);
             put(2, ROOM_1, SVF_NEVER_SEND);
             put(3, ROOM_1).placement.linked = 0;
             put(4, ROOM_1).placement.area = 5;
             put(5, ROOM_1).placement.clusterCount = 0;
         },
         {1, 4, 5}},
        {"more visible entities than a snapshot holds",
         [&] {
             for (int n = 1; n <= MANY; n++)
                 put(n, n % 2 ? ROOM_0 : ROOM_1, n == 2 ? SVF_ALWAYS_SEND : 0);
         },
         firstFound},
    };
    for (const auto& s : scenes) {
        std::ranges::fill(region, std::byte{0});
        Player().origin = {-128, 0, 32};
        Place(0, {-128, 0, 32});
        s.place();
        EXPECT_THAT(Seen(), ElementsAreArray(s.seen)) << s.scene;
        Cvar::SetValue("sv_novis", "0");
    }
}

TEST_F(TwoRooms, ShareOneReadingOfTheEntitiesInAFrameUntilTheGameIsSentAMessage) {
    LoadRooms(1, false);
    Place(1, {-64, 0, 32});
    Place(2, {64, 0, 32});
    RunningGame game;
    {
        const SnapshotFrame frame;
        EXPECT_THAT(Seen(), ElementsAre(1));
        Player().origin = {128, 0, 32}; // another viewer in the same frame
        EXPECT_THAT(Seen(), ElementsAre(2));
        // What the game may do while it handles any message.
        Place(3, {128, 0, 32});
        Entity(2).state.number = 5;
        game.Message();
        EXPECT_THAT(Seen(), ElementsAre(2, 3));
        EXPECT_EQ(Entity(2).state.number, 2);
    }
    Place(4, {128, 0, 32});
    EXPECT_THAT(Seen(), ElementsAre(2, 3, 4)) << "the next frame reads the entities again";
}

namespace {

/// Over many rounds of the states it keeps: each slot gives back what was put in it, and its number, while the slot
/// lasts, and a state put again unchanged is stored once.
TEST(SnapshotRing, KeepsEverySlotUntilItIsReused) {
    for (size_t size : {1u, 4u, 5u}) {
        SnapshotRing ring;
        ring.assign(size, {.number = 77});
        EXPECT_EQ(ring[size - 1].number, 77);
        EXPECT_EQ(ring.Number(size - 1), 77);
        std::vector<entityState_t> expected(size);
        uint64_t stillStamp = 0;
        int shared = 0;
        for (int put = 0; put < 200; put++) {
            // Entity 1 changes at every put, 2 stands still, 3 goes back and forth.
            const int number = put % 3 + 1;
            entityState_t state{.number = number, .frame = number == 1 ? put : number == 2 ? 0 : put / 3 % 2};
            const size_t slot = put % size;
            ring.Put(slot, number, &state, put + 1);
            expected[slot] = state;
            for (size_t s = 0; s < std::min<size_t>(size, put + 1); s++) {
                ASSERT_EQ(std::memcmp(&ring[s], &expected[s], sizeof(entityState_t)), 0) << size << " " << put;
                ASSERT_EQ(ring.Number(s), expected[s].number) << size << " " << put;
            }
            if (number == 2) {
                shared += put > 1 && ring.Stamp(slot) == stillStamp;
                stillStamp = ring.Stamp(slot);
            }
        }
        // A ring of one slot has no span in which states may be shared.
        EXPECT_EQ(shared > 0, size > 1) << size;
    }
}

/// Within a round the states do not change, so a number put again is given what was stored for it, and the next round
/// reads it afresh.
TEST(SnapshotRing, ReadsAStateOncePerRound) {
    SnapshotRing ring;
    ring.assign(4, {});
    entityState_t state{.number = 3, .frame = 1};
    ring.Put(0, 3, &state, 1);
    state.frame = 2;
    ring.Put(1, 3, &state, 1);
    EXPECT_EQ(ring[1].frame, 1);
    EXPECT_EQ(ring.Stamp(0), ring.Stamp(1));
    ring.Put(2, 3, &state, 2);
    EXPECT_EQ(ring[2].frame, 2);
    EXPECT_EQ(ring[0].frame, 1);
}

} // namespace
