#pragma once

#include <bit>
#include <cstdlib>

#include "engine/network/delta.h"

// What the entity's coder and the player state's share.
namespace Delta {

/// The values of cl_shownet that trace one kind of record alone.
enum class Trace { ENTITIES = -1, PLAYER_STATES = -2 };

inline bool Traced(Trace kind) {
    return cl_shownet->intValue >= 2 || cl_shownet->intValue == static_cast<int>(kind);
}

inline int32_t Word(const void* record, int offset) {
    int32_t word;
    std::memcpy(&word, static_cast<const std::byte*>(record) + offset, sizeof(word));
    return word;
}

inline void SetWord(void* record, int offset, int32_t word) {
    std::memcpy(static_cast<std::byte*>(record) + offset, &word, sizeof(word));
}

/// An integer in the field's width. A float in 13 bits if it is a small whole number, else in full. Inline, since it
/// writes every changed field.
inline void WriteValue(MessageBits& out, const netField_t& field, int32_t word) {
    if (field.bits != netField_t::FLOAT)
        return out.Write(word, std::abs(field.bits));

    float value = std::bit_cast<float>(word);
    bool small = value >= -SMALL_FLOAT_BIAS && value < SMALL_FLOAT_BIAS && value == static_cast<int>(value);
    out.Write(!small, 1);
    if (small)
        out.Write(static_cast<int>(value) + SMALL_FLOAT_BIAS, SMALL_FLOAT_BITS);
    else
        out.Write(word, 32);
}
int32_t ReadValue(msg_t& msg, const netField_t& field, bool trace);

/// A heading, then the fields by their use counts as the source of a table named `table`, each line made from `entry`
/// with the field's name and bits.
std::vector<std::string> Listing(std::span<const netField_t> fields, std::string_view heading, std::string_view table,
                                 std::string_view entry);

} // namespace Delta
