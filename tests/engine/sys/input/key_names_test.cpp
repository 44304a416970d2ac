/*
 * Checks the translation between keys and their names in both directions, and the US layout table
 * and the name completion beside it. A key is one of three kinds: a key number with a name of its
 * own, a scancode written as "hw:" or hexadecimal, or a character written as "char:". Several
 * spellings can read as the same key, but writing picks one, and that one has to read back as the
 * same key. Failures show up as an invalid key or a zero, not as an error.
 */
#include <gmock/gmock.h>

#include "engine/sys/input/key_names.h"
#include "support/core/log_capture.h"

using Keyboard::Key;
using Keyboard::KeyToString;
using Keyboard::StringToKey;
using testing::ElementsAre;

namespace {

Key Scancode(int id) {
    return Key::FromScancode(id);
}
Key Keynum(int id) {
    return Key::FromKeynum(id);
}
Key Character(int id) {
    return Key::FromCharacter(id);
}

// Without video, a bare character is read on a US layout.
TEST(KeyNames, ReadEachForm) {
    // Case doesn't matter in names or in the "hw:" and "char:" prefixes. Aliases meet in one key,
    // as KP_HOME and kp_7 do, or ralt and ALTGR. The digits after "0x" are a scancode: 0x2c is 2 *
    // 16 + 12 = 44. "char:A" folds to 'a', and the UTF-8 bytes C3 A9 are the character 0xE9.
    for (auto [name, key] : {
             std::pair{"ENTER", Keynum(K_ENTER)},
             {"enter", Keynum(K_ENTER)},
             {"Enter", Keynum(K_ENTER)},
             {"KP_HOME", Keynum(K_KP_HOME)},
             {"kp_7", Keynum(K_KP_HOME)},
             {"KP_DEL", Keynum(K_KP_DEL)},
             {"F15", Keynum(K_F15)},
             {"JOY32", Keynum(K_JOY32)},
             {"AUX16", Keynum(K_AUX16)},
             {"MWHEELDOWN", Keynum(183)},
             {"CONTROLLER_RT", Keynum(356)},
             {"a", Scancode(4)},
             {"A", Scancode(4)},
             {"SPACE", Scancode(44)},
             {"semicolon", Scancode(51)},
             {"char:A", Character('a')},
             {"CHAR:SPACE", Character(' ')},
             {"char:\xC3\xA9", Character(0xE9)},
             {"hw:A", Scancode(4)},
             {"hw:SPACE", Scancode(44)},
             {"hw:/", Scancode(56)},
             {"hw:ralt", Scancode(230)},
             {"hw:ALTGR", Scancode(230)},
             {"HW:lctrl", Scancode(224)},
             {"0x2c", Scancode(44)},
             {"0x1ff", Scancode(511)},
             {"0x01", Scancode(1)},
         })
        EXPECT_EQ(StringToKey(name), key) << name;
}

TEST(KeyNames, ReadNothingFromWhatNamesNoKey) {
    // The borders of each form: 0x200 is 512, one more than the highest scancode read above, and
    // the "0x" prefix must be in lower case. The low 32 bits of 0x1000000001 are 1, so a number
    // that overflowed unnoticed would name a key. Control characters, the private use character
    // U+E000 and more than one character after "char:" are refused.
    for (const char* name : {"",          "0X2c",         "0x",    "0x2g",        "0x200",
                             "0x0",       "0x1000000001", "char:", "char:ab",     "char:\xEE\x80\x80",
                             "char:\x1F", "hw:",          "hw:ab", "hw:\xC3\xA9", "hw:RALTX",
                             "F16",       "JOY0",         "MOUSE", "KP_",         "ENTERX",
                             "ab"})
        EXPECT_FALSE(StringToKey(name).IsValid()) << name;
}

TEST(KeyNames, WriteEachKind) {
    // Where a key has several names, one is chosen: KP_HOME comes out as KP_7 and KP_DEL as
    // KP_PERIOD. Space, semicolon, backslash and double quote are spelled out. A scancode without
    // a US character or a modifier name falls back to hexadecimal: 300 is 256 + 32 + 12, hence
    // 0x12c.
    for (auto [key, name] : {
             std::pair{Keynum(K_KP_HOME), "KP_7"},
             {Keynum(K_KP_LEFTARROW), "KP_LEFTARROW"},
             {Keynum(K_KP_PGDN), "KP_PGDN"},
             {Keynum(K_KP_INS), "KP_INS"},
             {Keynum(K_KP_DEL), "KP_PERIOD"},
             {Keynum(K_MOUSE1), "MOUSE1"},
             {Scancode(4), "hw:a"},
             {Scancode(44), "hw:SPACE"},
             {Scancode(49), "hw:BACKSLASH"},
             {Scancode(51), "hw:SEMICOLON"},
             {Scancode(52), "hw:'"},
             {Scancode(230), "hw:RALT"},
             {Scancode(40), "0x28"},
             {Scancode(300), "0x12c"},
             {Character(' '), "char:SPACE"},
             {Character('"'), "char:DOUBLEQUOTE"},
             {Character(0x120), "char:\xC4\xA0"},
             {Key(), "<INVALID KEY>"},
         })
        EXPECT_EQ(KeyToString(key), name) << name;
}

TEST(KeyNames, WriteAnUnnamedKeyNumberWithAWarning) {
    Testing::LogCapture log;
    // 50 lies in one of the gaps that `IsUnnamedKeynum` lists; the caller gets a placeholder, and
    // the log a warning.
    EXPECT_EQ(KeyToString(Keynum(50)), "<UNKNOWN KEYNUM>");
    EXPECT_THAT(log.Lines(), ElementsAre("^3Warn: Unknown keynum 50"));
}

// The gaps between the named key numbers. Numbers outside them, up to `K_LAST`, must have a name
// that reads back, so a new key without a name makes `ReadBackWhatTheyWrite` fail.
bool IsUnnamedKeynum(int number) {
    return (number >= 1 && number <= 8) || (number >= 10 && number <= 12) || (number >= 14 && number <= 26) ||
           (number >= 28 && number <= 126) || (number >= 233 && number <= 328);
}

TEST(KeyNames, ReadBackWhatTheyWrite) {
    std::vector<Key> all;
    for (int id = 1; id <= K_LAST; id++)
        if (!IsUnnamedKeynum(id))
            all.push_back(Keynum(id));
    for (int id = 1; id <= Key::MAX_SCANCODE; id++)
        all.push_back(Scancode(id));
    // Runs to the last Unicode code point; `IsValid` sorts out those that can't be keys.
    for (int id = ' '; id <= 0x10FFFF; id++)
        if (const Key key = Character(id); key.IsValid())
            all.push_back(key);
    // An assertion rather than an expectation: a single mistake could otherwise print over a
    // million failures.
    for (Key key : all)
        ASSERT_EQ(StringToKey(KeyToString(key)), key) << KeyToString(key);
}

TEST(KeyNames, ReadCharacters) {
    for (auto [text, character] : {
             // The first pair sets the type for the whole list; with `int`, code points above the
             // range of `char` fit. ASCII letters fold to lower case, as 'Q' does, but 0xC9 stays
             // as it is. Text that isn't exactly one character or a name gives 0.
             std::pair{"DoubleQuote", int{'"'}},
             {"backslash", '\\'},
             {"Q", 'q'},
             {"\xC3\x89", 0xC9},
             {"\xF0\x9F\x98\x80", 0x1F600},
             {"ab", 0},
             {"", 0},
         })
        EXPECT_EQ(Keyboard::ParseCharacter(text), character) << text;
}

// Letters count up from 4 and fold case, so 'Z' is 4 + 25 = 29; '0' follows '9' at 39. In both
// directions 0 means that there is no match.
TEST(KeyNames, MapTheUsLayout) {
    for (auto [character, scancode] : {std::pair{'a', 4},
                                       {'Z', 29},
                                       {'1', 30},
                                       {'0', 39},
                                       {' ', 44},
                                       {'-', 45},
                                       {'\\', 49},
                                       {';', 51},
                                       {'`', 53},
                                       {'/', 56}})
        EXPECT_EQ(Keyboard::UsLayoutScancode(character), scancode) << character;
    for (int scancode : {0, 3, 40, 43, 50, 57, 230})
        EXPECT_EQ(Keyboard::UsLayoutCharacter(scancode), 0) << scancode;
    EXPECT_EQ(Keyboard::UsLayoutCharacter(4), 'a');
    EXPECT_EQ(Keyboard::UsLayoutScancode(0xE9), 0);
}

// Both calls add to the same result. The prefix matches in any case, and the candidates come in
// the spelling of the names, not in that of the user.
TEST(KeyNames, CompleteNamesOfNumbersAndModifierPositions) {
    Cmd::CompletionResult candidates;
    Keyboard::CompleteKeyName(candidates, "kp_p");
    Keyboard::CompleteKeyName(candidates, "HW:R");
    std::vector<std::string> names;
    for (const auto& [name, description] : candidates)
        names.push_back(name);
    EXPECT_THAT(names, ElementsAre("KP_PGUP", "KP_PGDN", "KP_PERIOD", "KP_PLUS", "hw:RALT", "hw:RSHIFT", "hw:RCTRL"));
}

} // namespace
