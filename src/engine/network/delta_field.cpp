/*
 * Reads a single field value, as the inverse of WriteValue, and prints a field table sorted by
 * use. The entity and player readers call ReadValue once their own flags have said that a value
 * follows.
 */
#include "engine/network/delta_field.h"

#include <algorithm>

#include "engine/core/log.h"

cvar_t* const cl_shownet = Cvar_Get("cl_shownet", "0", Cvar::TEMPORARY);

namespace Delta {

int32_t ReadValue(msg_t& msg, const netField_t& field, bool trace) {
    bool isFloat = field.bits == netField_t::FLOAT;
    if (isFloat && MSG_ReadBits(msg, 1)) {
        int32_t word = MSG_ReadBits(msg, 32);
        if (trace)
            Log::Notice("%s:%f ", field.name, std::bit_cast<float>(word));
        return word;
    }

    // The writer added the bias to make the number non-negative, so 5 travels as 5 +
    // SMALL_FLOAT_BIAS. For integers, a negative width makes MSG_ReadBits extend the sign.
    int32_t value = isFloat ? MSG_ReadBits(msg, SMALL_FLOAT_BITS) - SMALL_FLOAT_BIAS : MSG_ReadBits(msg, field.bits);
    if (trace)
        Log::Notice("%s:%i ", field.name, value);
    return isFloat ? std::bit_cast<int32_t>(static_cast<float>(value)) : value;
}

std::vector<std::string> Listing(std::span<const netField_t> fields, std::string_view heading, std::string_view table,
                                 std::string_view entry) {
    std::vector<const netField_t*> sorted;
    for (const netField_t& field : fields)
        sorted.push_back(&field);
    // Sorts pointers, so the table itself keeps its wire order. Fields with equal counts stay in
    // that order too.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->used > b->used; });

    std::vector<std::string> lines = {std::string(heading), Str::Format("netField_t %s[] = {", table)};
    for (const netField_t* field : sorted)
        lines.push_back(Str::Format(entry, field->name, field->bits));
    lines.emplace_back("};");
    return lines;
}

} // namespace Delta
