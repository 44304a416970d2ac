// Bots walk straight on, and turn when something stops them.

#include "abi/debug_draw.h"
#include "common/color.h"
#include "standin/sdk/module.h"
#include "standin/sgame/players.h"

// Lists clients in ascending order, which SetBotCount relies on to remove the highest numbers
// first.
std::vector<int> Players::Bots() const {
    std::vector<int> bots;
    for (int client = 0; client < std::ssize(slots_); client++) {
        if (slots_[client].isBot && InWorld(client))
            bots.push_back(client);
    }
    return bots;
}

void Players::SetBotCount(int count) {
    std::vector<int> bots = Bots();
    // With bots 3, 5 and 8 and a count of 1, this removes 8 and then 5. The game lets go of the
    // client before the engine frees its slot.
    for (; std::ssize(bots) > count; bots.pop_back()) {
        Disconnect(bots.back());
        Module::Call<VM::BotFreeClientMsg>(bots.back());
    }
    for (auto present = std::ssize(bots); present < count; present++) {
        int client = Module::Call<VM::BotAllocateClientMsg>();
        // Bots added before the slots ran out stay.
        if (client < 0)
            return Sys::Notice("There is no free slot for a bot");
        Module::Call<VM::SetUserinfoMsg>(client, Str::Format("\\name\\Bot%d", client));
        Connect(client, true);
        Begin(client);
    }
}

void Players::RunBots() {
    constexpr float LOOK_AHEAD = 40;
    constexpr int8_t STROLL = 70;

    for (int client : Bots()) {
        // The engine drops a client that lets its commands pile up.
        while (std::get<int32_t>(Module::Call<VM::BotGetConsoleMessageMsg>(client, 0))) {
        }

        const Game::PlayerState& player = level_.players[client].state;
        Vec3 ahead = AnglesToAxis(player.viewAngles)[0] * LOOK_AHEAD;
        int& heading = slots_[client].heading;
        // A fraction below 1 means that the box would hit something within LOOK_AHEAD units. The
        // cast keeps 16 random bits, so the heading lands between 0 and 65535. It stays in the
        // slot and holds until the next obstacle. The new direction is not swept before the bot
        // walks it.
        if (level_.SweepPlayer(player.origin, ahead).fraction < 1)
            heading = static_cast<uint16_t>(random_());
        Think(client, {.serverTime = level_.time, .angles = {0, heading, 0}, .forwardmove = STROLL});
    }
}

Bytes Players::DrawBots() const {
    using enum debugDrawCommand_t;
    constexpr float ARROW_LENGTH = 64, LINE_WIDTH = 2;

    ByteWriter stream;
    stream.Write(BEGIN, debugDrawMode_t::LINES, LINE_WIDTH);
    for (int client : Bots()) {
        const Game::PlayerState& player = level_.players[client].state;
        Vec3 tip = player.origin + AnglesToAxis(player.viewAngles)[0] * ARROW_LENGTH;
        // Each bot adds two vertices, which make one line from its origin along its view.
        stream.Write(VERTEX, player.origin, Color::ToBytes(Color::Green), VERTEX, tip, Color::ToBytes(Color::Yellow));
    }
    stream.Write(END, FINISH);
    return stream.Finish();
}
