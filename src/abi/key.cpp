/*
 * Puts keys into messages and rebuilds them through the factories of Key, which check the id
 * again: a scancode of 600 arrives as the invalid key.
 */
#include "abi/key.h"

using Keyboard::Key;

void Util::SerializeTraits<Key>::Write(Writer& writer, Key key) {
    writer.Write<Key::Kind>(key.kind());
    writer.Write<int32_t>(key.id());
}

Key Util::SerializeTraits<Key>::Read(Reader& reader) {
    const auto kind = reader.Read<Key::Kind>();
    const auto id = reader.Read<int32_t>();
    switch (kind) {
    case Key::Kind::CHARACTER: return Key::FromCharacter(id);
    case Key::Kind::KEYNUM: return Key::FromKeynum(id);
    case Key::Kind::SCANCODE: return Key::FromScancode(id);
    default: return {};
    }
}
