// The tokenizers, colour codes, UTF-8, filters, the formatter and info strings.

#include "common/color.h"
#include "common/info_string.h"
#include "common/tokenizer.h"
#include "common/utf8.h"
#include "fuzz/harness/fuzz.h"

namespace {

void Tokenize(std::string_view text, auto parse, bool allowLineBreaks) {
    for (TextCursor cursor(text); !cursor.ended;) {
        size_t before = cursor.rest.size();
        Fuzz::Check(parse(cursor, allowLineBreaks).size() < MAX_TOKEN_CHARS);
        // Unless the text has ended, a parse must consume at least one byte. Otherwise this loop
        // would never finish.
        Fuzz::Check(cursor.ended || cursor.rest.size() < before);
    }
}

void EditInfo(std::string info, std::string_view key) {
    // The first conversion may change a malformed string, so it is not compared with the input.
    // Its result is already in normal form, and converting that again must change nothing.
    std::string canonical = InfoMapToString(InfoStringToMap(info));
    Fuzz::Check(InfoMapToString(InfoStringToMap(canonical)) == canonical);
    Info_ValueForKey(info, key);
    Info_SetValueForKey(info, key, "value");
    Fuzz::Check(info.size() < MAX_INFO_STRING);
    Info_Print(info);
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    std::string_view text = AsText(input);
    for (bool allowLineBreaks : {false, true}) {
        Tokenize(text, COM_ParseExt, allowLineBreaks);
        Tokenize(text, COM_ParseExt2, allowLineBreaks);
    }

    std::string covered;
    for (const Color::Token& token : Color::TokenIterator(text))
        covered += token.text;
    // The tokens must cover the text up to its first NUL, with no byte lost, repeated or altered.
    Check(covered == Str::UpToNul(text));

    // Broken UTF-8 may be replaced in the first round trip, so only the second, which starts from
    // valid text, has to be exact.
    std::string valid = Str::UTF32To8(Str::UTF8To32(text));
    Check(Str::UTF32To8(Str::UTF8To32(valid)) == valid);
    G_UTF8_CodePoint(text);

    // The input is the format and the arguments are fixed, so a specifier can meet a value of
    // another type or find none left.
    Str::Format(text, -3, "text", 2.5, 'c', true, 7u);

    // The first line doubles as filter pattern and as info key, which is why two of the seeds open
    // with a short line of their own.
    std::string_view firstLine = Str::TakeUntil(text, '\n');
    Com_Filter(firstLine, text, false);
    EditInfo(std::string(text), firstLine);
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        ToBytes("name\n" + InfoMapToString({{"name", "^1B^x0f0o^#ff8000b^^\xE2\x82\xAC"}, {"rate", "25000"}})),
        ToBytes("a/b { x += -1.5e3 /* c */ \"say \\\"hi\\\"\" // d\n}"),
        ToBytes("r_[a-c]*?\nr_blur %-*d %.2s %08.3f %c %s %#x"),
    };
}
