/*
 * Keeps two command lists and returns the one that tr.smpFrame selects.
 */
#include "engine/renderer/scene/command_list.h"

#include "engine/renderer/scene/tr.h"

namespace {

std::array<CommandList, 2> commandLists;

} // namespace

CommandList& R_CommandList() {
    return commandLists[tr.smpFrame];
}
