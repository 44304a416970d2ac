/*
 * Copies a pak file into a string, piece by piece, through calls to the engine.
 */
#include "standin/sdk/files.h"

#include "abi/common_messages.h"
#include "standin/sdk/module.h"

namespace Module {
namespace {

constexpr int READ_SIZE = 1 << 20;

} // namespace

std::optional<std::string> ReadPakFile(std::string_view path) {
    const auto [length, handle] = Call<VM::FSOpenPakFileMsg>(path);
    if (handle == 0)
        return std::nullopt;

    std::string content;
    // 2,500,000 bytes take reads of 1,048,576, 1,048,576 and 402,848; an empty file takes none.
    for (int left = length; left > 0; left -= READ_SIZE)
        content += std::get<std::string>(Call<VM::FSReadMsg>(handle, std::min(left, READ_SIZE)));
    Call<VM::FSFCloseFileMsg>(handle);
    return content;
}

} // namespace Module
