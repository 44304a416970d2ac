/*
 * Encodes strings and flag vectors as a count followed by the elements, while a file handle
 * travels in the message's descriptor list.
 */
#include "abi/ipc/serialize.h"

namespace Util {

void SerializeTraits<std::string>::Write(Writer& writer, std::string_view value) {
    writer.WriteSize(value.size());
    writer.WriteData(value.data(), value.size());
}

std::string SerializeTraits<std::string>::Read(Reader& reader) {
    return std::string(AsText(reader.ReadInPlace(reader.ReadSize(1))));
}

void SerializeTraits<IPC::FileHandle>::Write(Writer& writer, const IPC::FileHandle& file) {
    writer.AppendHandle({file.Get(), IPC::DescKind::HOST_FILE});
}

IPC::FileHandle SerializeTraits<IPC::FileHandle>::Read(Reader& reader) {
    // The result owns the descriptor and will close it; the kind and detail are not looked at.
    return IPC::FileHandle(UniqueFd(reader.TakeHandle().fd));
}

void SerializeTraits<std::vector<bool>>::Write(Writer& writer, const std::vector<bool>& values) {
    writer.WriteSize(values.size());
    for (const bool value : values)
        writer.Write<bool>(value);
}

std::vector<bool> SerializeTraits<std::vector<bool>>::Read(Reader& reader) {
    std::vector<bool> values;
    // Each flag takes one byte and is read before the vector grows, so an inflated count drops at
    // the message's end.
    for (size_t left = reader.ReadSize(1); left > 0; --left)
        values.push_back(reader.Read<bool>());
    return values;
}

} // namespace Util
