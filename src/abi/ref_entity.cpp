/*
 * Copies and transfers an entity in two parts: the plain fields as one block of 144 bytes, and the
 * skeleton through its own routines, which spare the unused bones.
 */
#include "abi/ref_entity.h"

#include <cstring>

namespace {

constexpr size_t HEAD_SIZE = offsetof(refEntity_t, skeleton);

} // namespace

void refEntity_t::Assign(const refEntity_t& other) {
    std::memmove(this, &other, HEAD_SIZE);
    skeleton.Assign(other.skeleton);
}

namespace Util {

void SerializeTraits<refEntity_t>::Write(Writer& writer, const refEntity_t& entity) {
    writer.WriteData(&entity, HEAD_SIZE);
    writer.Write<refSkeleton_t>(entity.skeleton);
}

refEntity_t SerializeTraits<refEntity_t>::Read(Reader& reader) {
    // ReadInto writes no bones past the received count, so their zeros come from this initialiser.
    refEntity_t entity{};
    ReadInto(reader, entity);
    return entity;
}

void SerializeTraits<refEntity_t>::ReadInto(Reader& reader, refEntity_t& entity) {
    reader.ReadData(&entity, HEAD_SIZE);
    SerializeTraits<refSkeleton_t>::ReadInto(reader, entity.skeleton);
}

} // namespace Util
