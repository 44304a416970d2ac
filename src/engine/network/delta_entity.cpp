/*
 * Turns the difference between two entity states into bits and back. A writer first reduces the
 * two states to a 64-bit mask with one bit per wire field, and from then on needs just that mask
 * and the new state. On the wire come the entity's number, a remove bit, a changed bit, a field
 * count, and then flags and values up to the last changed field. Writer and reader both walk
 * entityStateFields, so its order and widths are the wire format. A delta can also be kept while
 * it is written and repeated into other messages.
 */
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/network/delta_field.h"

namespace {

constexpr int32_t FLOAT = netField_t::FLOAT;

/// A member of entityState_t: one field, or an array of `count` of them.
struct Member {
    std::string_view name;
    size_t offset;
    int32_t bits;
    int count = 1;
};

// Gives the first two initializers of a Member, so that a name and its offset cannot disagree.
#define MEMBER(name) #name, offsetof(entityState_t, name)

/// In the order of the wire, which is not quite that of the record.
constexpr Member MEMBERS[] = {
    {MEMBER(eType), 8},
    {MEMBER(eFlags), 24},
    {MEMBER(pos.trType), 8},
    {MEMBER(pos.trTime), 32},
    {MEMBER(pos.trDuration), 32},
    {MEMBER(pos.trBase), FLOAT, 3},
    {MEMBER(pos.trDelta), FLOAT, 3},
    {MEMBER(apos.trType), 8},
    {MEMBER(apos.trTime), 32},
    {MEMBER(apos.trDuration), 32},
    {MEMBER(apos.trBase), FLOAT, 3},
    {MEMBER(apos.trDelta), FLOAT, 3},
    {MEMBER(time), 32},
    {MEMBER(time2), 32},
    {MEMBER(origin), FLOAT, 3},
    {MEMBER(origin2), FLOAT, 3},
    {MEMBER(angles), FLOAT, 3},
    {MEMBER(angles2), FLOAT, 3},
    {MEMBER(otherEntityNum), GENTITYNUM_BITS},
    {MEMBER(otherEntityNum2), GENTITYNUM_BITS},
    {MEMBER(groundEntityNum), GENTITYNUM_BITS},
    {MEMBER(loopSound), 8},
    {MEMBER(constantLight), 32},
    {MEMBER(modelindex), 9},
    {MEMBER(modelindex2), 9},
    {MEMBER(frame), 16},
    {MEMBER(clientNum), 8},
    {MEMBER(solid), 24},
    {MEMBER(event), 10},
    {MEMBER(eventParm), 8},
    {MEMBER(eventSequence), 8},
    {MEMBER(events), 8, 4},
    {MEMBER(eventParms), 8, 4},
    {MEMBER(weapon), 8},
    {MEMBER(legsAnim), 10},
    {MEMBER(torsoAnim), 10},
    {MEMBER(generic1), 10},
    {MEMBER(misc), 16},
    {MEMBER(weaponAnim), 10},
};

#undef MEMBER

/// Every word of the record but the entity's number.
constexpr int FIELD_COUNT = sizeof(entityState_t) / sizeof(int32_t) - 1;

std::array<netField_t, FIELD_COUNT> entityStateFields = [] {
    std::array<netField_t, FIELD_COUNT> fields;
    size_t next = 0;
    for (auto [name, offset, bits, count] : MEMBERS) {
        for (int i = 0; i < count; i++) {
            fields.at(next++) = {count == 1 ? std::string(name) : Str::Format("%s[ %d ]", name, i),
                                 static_cast<int32_t>(offset + i * sizeof(int32_t)), bits};
        }
    }
    return fields;
}();

constexpr int WORDS = sizeof(entityState_t) / sizeof(int32_t);

/// For each word of the record, the place of its field on the wire; the number's word has none.
const std::array<int8_t, WORDS> wireIndex = [] {
    std::array<int8_t, WORDS> index;
    // The -1 marks a word without a field. The field table is defined earlier in this same file,
    // so it is already built when this runs.
    index.fill(-1);
    for (int i = 0; i < FIELD_COUNT; i++)
        index.at(entityStateFields[i].offset / sizeof(int32_t)) = static_cast<int8_t>(i);
    return index;
}();

/// A bit for each word of the record that differs.
uint64_t DifferingWords(const entityState_t& from, const entityState_t& to) {
    const auto* a = reinterpret_cast<const std::byte*>(&from);
    const auto* b = reinterpret_cast<const std::byte*>(&to);
    uint64_t differing = 0;
    int w = 0;
#ifdef __SSE2__
    const auto equalWords = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at * 4)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at * 4)));
    };
    // Sixteen words at a time: their results narrowed to a byte each, and one mask of them.
    for (; w + 16 <= WORDS; w += 16) {
        // Equal words are all ones and others all zeros, which signed saturation keeps as -1 and
        // 0. The packs also keep the order, so byte k of the result belongs to word w + k.
        const __m128i low = _mm_packs_epi32(equalWords(w), equalWords(w + 4));
        const __m128i high = _mm_packs_epi32(equalWords(w + 8), equalWords(w + 12));
        // The mask has a 1 for each equal word, hence the inversion. That also sets the upper
        // bits, which must be cut off before the shift or they would mark later words. The shift
        // needs 64 bits, as w reaches 32.
        differing |= uint64_t{~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xFFFF} << w;
    }
    for (; w + 4 <= WORDS; w += 4) {
        differing |= uint64_t{~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equalWords(w)))) & 0xF} << w;
    }
#endif
    // Takes the words that do not fill a group of four, or the whole record where SSE2 is absent.
    for (; w < WORDS; w++)
        differing |= uint64_t{Delta::Word(a, w * 4) != Delta::Word(b, w * 4)} << w;
    return differing;
}

/// A bit for each field that differs.
uint64_t ChangedFields(const entityState_t& from, const entityState_t& to) {
    uint64_t changed = 0;
    // Each step clears the lowest set bit, so the loop runs once per differing word and not once
    // per word of the record.
    for (uint64_t differing = DifferingWords(from, to); differing != 0; differing &= differing - 1) {
        // The entity's number has no field, so two states that differ in nothing else give an
        // empty mask. WriteEntity sends the number by itself.
        const int i = wireIndex[std::countr_zero(differing)];
        if (i >= 0)
            changed |= uint64_t{1} << i;
    }
    return changed;
}

/// Counts the fields as used, as each write of them does.
void CountUse(uint64_t changed) {
    for (; changed != 0; changed &= changed - 1)
        entityStateFields[std::countr_zero(changed)].used++;
}

/// The flags of a run of unchanged fields. Up to seven bits go as they are, so they can be written at once.
void WriteUnchanged(MessageBits& out, int count) {
    // A run of 17 goes out as 7, 7 and 3 bits. Between two adjacent changed fields the count is 0
    // and nothing is written.
    for (; count > 0; count -= 7)
        out.Write(0, std::min(count, 7));
}

void WriteFields(MessageBits& out, const entityState_t& to, uint64_t changed) {
    // The count reaches just past the last changed field, and the reader keeps its old values
    // after that. With fields 0 and 3 changed, the mask is 0b1001 and the count 4: field 0, two
    // zero flags, field 3.
    out.Write(static_cast<int>(std::bit_width(changed)), 8);
    for (int next = 0; changed != 0; changed &= changed - 1) {
        int index = std::countr_zero(changed);
        WriteUnchanged(out, index - next);
        // The first field whose flag is still to be written.
        next = index + 1;

        const netField_t& field = entityStateFields[index];
        int32_t word = Delta::Word(&to, field.offset);
        // A negative zero and a NaN travel as zero too.
        bool nonZero = field.bits == FLOAT ? std::abs(std::bit_cast<float>(word)) > 0 : word != 0;
        // Two flags in one write: the low bit says that the field changed, the next that a value
        // follows. A field that became zero thus costs two bits and no value.
        out.Write(1 | nonZero << 1, 2);
        if (nonZero)
            Delta::WriteValue(out, field, word);
    }
}

// The 0 after the number is the remove bit, which is 1 in a removal. An empty mask ends the entity
// after the changed bit.
void WriteEntity(MessageBits& out, const entityState_t& to, uint64_t changed) {
    out.Write(to.number, GENTITYNUM_BITS);
    out.Write(0, 1);
    out.Write(changed != 0, 1);
    if (changed != 0)
        WriteFields(out, to, changed);
}

} // namespace

std::span<const netField_t> EntityStateFields() {
    return entityStateFields;
}

std::vector<std::string> MSG_EntityFieldListing() {
    return Delta::Listing(entityStateFields, "Entitystate fields in order of priority", "entityStateFields",
                          "{ NETF (%s), %i },");
}

// A null `to` writes a removal, which is the number and a 1 bit; if both are null, nothing is
// written. With `to` given, `from` must be too. An unchanged entity writes nothing unless `force`
// is set, and then its number and two zero bits.
void MSG_WriteDeltaEntity(msg_t& msg, const entityState_t* from, const entityState_t* to, bool force) {
    if (!to) {
        if (!from)
            return;
        if (Delta::Traced(Delta::Trace::ENTITIES))
            Log::Notice("W|%3i: #%-3i remove", msg.cursize, from->number);
        MSG_WriteBits(msg, from->number, GENTITYNUM_BITS);
        MSG_WriteBits(msg, 1, 1);
        return;
    }
    if (to->number < 0 || to->number >= MAX_GENTITIES)
        Sys::Error("MSG_WriteDeltaEntity: Bad entity number: %i", to->number);

    uint64_t changed = ChangedFields(*from, *to);
    CountUse(changed);
    if (changed == 0 && !force)
        return;
    MessageBits out(msg);
    WriteEntity(out, *to, changed);
}

uint64_t MSG_EntityChanges(const entityState_t& from, const entityState_t& to) {
    return ChangedFields(from, to);
}

// `changed` must come from a comparison with this same `to`, since nothing here compares again. An
// empty mask writes no bits, and there is no way to force it. The mask is kept along with the bits
// so that a repeat can count the same fields as used.
void MSG_WriteDeltaEntity(msg_t& msg, const entityState_t& to, uint64_t changed, KeptEntityDelta& kept) {
    if (to.number < 0 || to.number >= MAX_GENTITIES)
        Sys::Error("MSG_WriteDeltaEntity: Bad entity number: %i", to.number);
    kept.changed = changed;
    CountUse(changed);
    MessageBits out(msg, kept.stored);
    if (changed != 0)
        WriteEntity(out, to, changed);
}

// On false the message is untouched and the caller has to write the delta itself. Kept bits are
// not repeated into an out-of-band message, whose values are not coded.
bool MSG_RepeatDeltaEntity(msg_t& msg, const KeptEntityDelta& kept) {
    if (kept.stored.stores < 0 || msg.oob)
        return false;
    CountUse(kept.changed);
    MessageBits::Repeat(msg, kept.stored);
    return true;
}

// The caller has already read the number, so reading starts at the remove bit. A removed entity
// comes back as zeros with ENTITYNUM_NONE for its number.
void MSG_ReadDeltaEntity(msg_t& msg, const entityState_t& from, entityState_t& to, int number) {
    if (number < 0 || number >= MAX_GENTITIES)
        Sys::Drop("Bad delta entity number: %i", number);
    bool trace = Delta::Traced(Delta::Trace::ENTITIES);
    int startBit = msg.bit;

    if (MSG_ReadBits(msg, 1)) {
        to = {.number = ENTITYNUM_NONE};
        if (trace)
            Log::Notice("%3i: #%-3i remove", msg.readcount, number);
        return;
    }
    // The copy comes first, so each field with a zero flag and each one past the count keeps its
    // old value. It also brings the old number, which is why the number is set after it.
    to = from;
    to.number = number;
    if (!MSG_ReadBits(msg, 1))
        return;

    int count = MSG_ReadByte(msg);
    // MSG_ReadByte gives -1 when the message has run out. The upper limit keeps first() within the
    // table.
    if (count < 0 || count > FIELD_COUNT)
        Sys::Drop("invalid entityState field count");
    if (trace)
        Log::Notice("%3i: #%-3i ", msg.readcount, number);
    for (const netField_t& field : EntityStateFields().first(count)) {
        // The second bit read is the nonzero flag; if it is clear, the field becomes 0 and no
        // value is read.
        if (MSG_ReadBits(msg, 1))
            Delta::SetWord(&to, field.offset, MSG_ReadBits(msg, 1) ? Delta::ReadValue(msg, field, trace) : 0);
    }
    if (trace)
        Log::Notice(" (%i bits)", msg.bit - startBit);
}
