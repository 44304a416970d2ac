/*
 * Codes a player state against an older one, or against zeros if there is none. The state is
 * opaque here: a field table handed over at run time gives the offsets and widths, and reading or
 * writing drops until MSG_InitNetcodeTables has stored one. A delta is a field count, then for
 * each field a changed bit and perhaps a value. Unlike in the entity's delta, no extra flag marks
 * a zero value. A BLOCK field covers sixteen words and brings a mask of its own.
 */
#include <algorithm>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/network/delta_field.h"

namespace {

constexpr int WORD_SIZE = sizeof(int32_t);
constexpr int BLOCK_WORDS = 16;

constexpr OpaquePlayerState ZERO_STATE{};

std::vector<netField_t> playerStateFields;
int playerStateSize = 0;

int WordCount(const netField_t& field) {
    return field.bits == netField_t::BLOCK ? BLOCK_WORDS : 1;
}

bool IsValid(const netField_t& field, int stateSize) {
    // Widths follow the limits of the bit writer: up to 32 unsigned bits, or down to -31 for
    // signed ones.
    bool knownWidth = field.bits == netField_t::BLOCK || (field.bits >= -31 && field.bits <= 32);
    // The size is subtracted from the state's, so that a huge offset cannot overflow. In a state
    // of 1000 bytes a block may start at 936 at the latest, a single word at 996.
    return knownWidth && field.offset >= 0 && field.offset % WORD_SIZE == 0 &&
           field.offset <= stateSize - WordCount(field) * WORD_SIZE;
}

void RequireTable() {
    if (playerStateFields.empty())
        Sys::Drop("no netcode table");
}

/// A bit for each word of the field that differs.
int ChangedWords(const netField_t& field, const OpaquePlayerState& from, const OpaquePlayerState& to) {
    int mask = 0;
    for (int i = 0; i < WordCount(field); i++) {
        int offset = field.offset + i * WORD_SIZE;
        mask |= (Delta::Word(&from, offset) != Delta::Word(&to, offset)) << i;
    }
    return mask;
}

void WriteBlock(MessageBits& out, const netField_t& field, const OpaquePlayerState& to, int mask) {
    // If words 0 and 2 differ, the mask is 5 and the block takes 48 bits before coding. Words are
    // cut to 16 bits and the reader extends the sign, so only values from -32768 to 32767 survive.
    out.Write(mask, 16);
    for (int i = 0; i < BLOCK_WORDS; i++) {
        if (mask >> i & 1)
            out.Write(Delta::Word(&to, field.offset + i * WORD_SIZE), 16);
    }
}

void ReadBlock(msg_t& msg, const netField_t& field, OpaquePlayerState& to) {
    if (cl_shownet->intValue == 4)
        Log::Notice("%s ", field.name);
    // The mask comes back negative when word 15 changed, but the shifts below still find the same
    // sixteen bits.
    int mask = MSG_ReadShort(msg);
    for (int i = 0; i < BLOCK_WORDS; i++) {
        if (mask >> i & 1)
            Delta::SetWord(&to, field.offset + i * WORD_SIZE, MSG_ReadShort(msg));
    }
}

} // namespace

void MSG_InitNetcodeTables(std::vector<netField_t> table, int stateSize) {
    // The whole table is checked before anything is stored, so a rejected one leaves the current
    // table in place.
    if (stateSize < MIN_PLAYERSTATE_SIZE || stateSize > MAX_PLAYERSTATE_SIZE || stateSize % WORD_SIZE != 0 ||
        !std::all_of(table.begin(), table.end(), [&](const netField_t& field) { return IsValid(field, stateSize); }))
        Sys::Drop("bad playerstate netcode table");
    playerStateFields = std::move(table);
    playerStateSize = stateSize;
    for (netField_t& field : playerStateFields)
        field.used = 0;
}

std::span<const netField_t> PlayerStateFields() {
    return playerStateFields;
}

std::vector<std::string> MSG_PlayerStateFieldListing() {
    return Delta::Listing(playerStateFields, "Playerstate fields in order of priority", "playerStateFields",
                          "{ PSF(%s), %i },");
}

int PlayerStateSize() {
    return playerStateSize;
}

void MSG_WriteDeltaPlayerstate(msg_t& msg, const OpaquePlayerState* from, const OpaquePlayerState& to) {
    RequireTable();
    const OpaquePlayerState& old = from ? *from : ZERO_STATE;
    bool trace = Delta::Traced(Delta::Trace::PLAYER_STATES);
    int startBit = msg.bit;
    if (trace)
        Log::Notice("W|%3i: playerstate ", msg.cursize);

    std::span fields(playerStateFields);
    // Trailing unchanged fields cost nothing. If field 2 is the last that differs, the count is 3
    // and three flags follow.
    while (!fields.empty() && ChangedWords(fields.back(), old, to) == 0)
        fields = fields.first(fields.size() - 1);
    {
        // The block ends the writer's life before msg.bit is read for the trace below.
        MessageBits out(msg);
        out.Write(static_cast<int>(fields.size()), 8);
        for (netField_t& field : fields) {
            int mask = ChangedWords(field, old, to);
            out.Write(mask != 0, 1);
            if (mask == 0)
                continue;
            field.used++;
            if (field.bits == netField_t::BLOCK)
                WriteBlock(out, field, to, mask);
            else
                Delta::WriteValue(out, field, Delta::Word(&to, field.offset));
        }
    }
    if (trace)
        Log::Notice(" (%i bits)", msg.bit - startBit);
}

void MSG_ReadDeltaPlayerstate(msg_t& msg, const OpaquePlayerState* from, OpaquePlayerState& to) {
    RequireTable();
    // A memmove, as `from` and `to` may be the same state. Only the size given with the table is
    // copied; the bytes of `to` beyond it stay as they are.
    std::memmove(&to, from ? from : &ZERO_STATE, playerStateSize);
    bool trace = Delta::Traced(Delta::Trace::PLAYER_STATES);
    int startBit = msg.bit;
    if (trace)
        Log::Notice("%3i: playerstate ", msg.readcount);

    int count = MSG_ReadByte(msg);
    // A message that has run out gives -1 here.
    if (count < 0 || count > std::ssize(playerStateFields))
        Sys::Drop("invalid playerState field count");
    for (const netField_t& field : PlayerStateFields().first(count)) {
        // The old value is already in place from the copy above.
        if (!MSG_ReadBits(msg, 1))
            continue;
        if (field.bits == netField_t::BLOCK)
            ReadBlock(msg, field, to);
        else
            Delta::SetWord(&to, field.offset, Delta::ReadValue(msg, field, trace));
    }
    if (trace)
        Log::Notice(" (%i bits)", msg.bit - startBit);
}
