// The command ring, with the input as a plan of honest writes and reads, and then as a hostile region.

#include <deque>

#include "abi/ipc/command_buffer.h"
#include "fuzz/harness/fuzz.h"
#include "support/drop.h"

namespace {

constexpr size_t HEADER = IPC::CommandRing::HEADER_SIZE;

void CheckAgainstAQueue(ByteSpan plan) {
    ByteReader steps(plan);
    Bytes region(HEADER + 8 + steps.Read<uint8_t>());
    IPC::CommandBufferWriter writer(region);
    IPC::CommandBuffer reader(region);
    std::deque<ByteSpan> expected;
    Util::Reader record;
    while (steps.Remaining() > 0) {
        if (const auto step = steps.Read<int8_t>(); step >= 0) {
            const ByteSpan message = steps.Take(step);
            if (writer.TryWrite(message))
                expected.push_back(message);
        } else if (reader.Take(record, "fuzz")) {
            Fuzz::Check(!expected.empty() &&
                        AsText(record.ReadInPlace(record.BytesLeft())) == AsText(expected.front()));
            expected.pop_front();
        } else {
            Fuzz::Check(expected.empty());
        }
    }
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    Check(Testing::DropMessage([&] { CheckAgainstAQueue(input); }).empty());

    Bytes region = ToBytes(input);
    IPC::CommandBuffer reader(region);
    // Each record moves the writer's offset, so that the reader goes round the ring.
    Util::Reader record;
    for (int i = 0; i < 1000 && reader.Take(record, "fuzz"); ++i) {
        Check(record.BytesLeft() < reader.Size());
        if (record.BytesLeft() >= sizeof(uint32_t))
            record.ReadData(&region[HEADER / 2], sizeof(uint32_t));
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Bytes region(HEADER + 50);
    IPC::CommandBufferWriter writer(region);
    for (const uint64_t offset : {20, 8, 40})
        writer.TryWrite(BytesOf(offset));
    return {region, ToBytes("\x15\5first\x80\7seconds\3and\x80\x80\6thirds\x80")};
}
