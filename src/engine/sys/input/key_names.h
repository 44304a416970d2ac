#pragma once

#include <string>
#include <string_view>

#include "abi/key.h"
#include "engine/core/completion.h"

// The names of keys, as the binding commands, the bindings file and the key messages use them:
//
//   ENTER, MOUSE1       a key number, by its name in the table
//   char:a              the key that types a character in the current layout
//   hw:a, 0x2c          the key at a position: that of a on a US keyboard, or a scan code
//   a                   the key that types a in the layout of the moment, stored as its position
//
// SEMICOLON, BACKSLASH, SPACE and DOUBLEQUOTE stand for the characters that a command line cannot hold alone. Names
// ignore ASCII case. Main thread only.
namespace Keyboard {

/// The invalid key when the name means nothing.
Key StringToKey(std::string_view name);

/// A name that StringToKey reads back as the same key on any layout, for every valid key but an unnamed key number,
/// which logs a warning and gives "<UNKNOWN KEYNUM>".
std::string KeyToString(Key key);

/// The name of a character inside a key name: one of the four special names, else its UTF-8 bytes. Empty for a value
/// beyond Unicode.
std::string CharToString(int codePoint);

/// The character named by a special name or by a text of exactly one character, with A to Z folded; else 0.
int ParseCharacter(std::string_view text);

/// The scan code of the key that types `character` on a US keyboard (capitals folded), or 0.
int UsLayoutScancode(int character);

/// The character that the key at a scan code types on a US keyboard, or 0.
int UsLayoutCharacter(int scancode);

/// Adds the names of key numbers and of the left and right modifier positions that begin with `prefix`.
void CompleteKeyName(Cmd::CompletionResult& candidates, std::string_view prefix);

} // namespace Keyboard

/// The key's name, followed for a position by what it types in the current layout where that differs: "hw:q (a)".
std::string ExtraInfoKeyString(Keyboard::Key key);
