// Key names and modcase's modifier lists: any text gives a key or nothing, and every key's name reads back.

#include "common/command_args.h"
#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/sys/input/key_names.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"

void Fuzz::Run(ByteSpan input) {
    static const bool quiet = (Testing::DiscardLog(), true);
    (void)quiet;

    std::string_view text = AsText(input);
    const std::string_view name = Str::TakeUntil(text, '\n');
    const Keyboard::Key key = Keyboard::StringToKey(name);
    Check(key.IsValid() || key == Keyboard::Key());
    if (key.IsValid())
        Check(Keyboard::StringToKey(Keyboard::KeyToString(key)) == key);
    Check(Keyboard::StringToKey(Keyboard::KeyToString(Keyboard::Key::FromCharacter(Keyboard::ParseCharacter(name)))) ==
          Keyboard::Key::FromCharacter(Keyboard::ParseCharacter(name)));

    // The chosen command is empty, so nothing is queued whatever the lists mean.
    Cmd::ExecuteCommand("modcase " + Cmd::Escape(name) + " \"\" " + Cmd::Escape(text) + " \"\" \"\"");
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        ToBytes("hw:ALTGR\nshift,!ctrl  alt"),
        ToBytes("0x1ff\n!command, cmd,menu"),
        ToBytes("char:\xC3\xA9\nshift,,ctrl"),
        ToBytes("KP_HOME\n super compose mode !"),
    };
}
