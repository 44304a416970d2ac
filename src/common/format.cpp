/*
 * Formats printf-style, with the kind of the argument deciding how its value is read. Run copies
 * plain text up to a percent sign, and Convert then parses one conversion, takes its argument and
 * hands it to Append. The views of the format and the arguments shrink as they are used, while
 * flags, width and precision are set anew for each conversion. Numbers go to the fmt library under
 * a conversion that is rebuilt here, and text is padded directly.
 */
#include "common/format.h"

#include <algorithm>
#include <optional>
#include <span>

#include <fmt/printf.h>

namespace Str {
namespace {

using Kind = FormatArg::Kind;

/// No width or precision makes a text longer than this.
constexpr int64_t MAX_WIDTH = 1 << 16;

bool IsOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

/// Walks a format and the arguments that it consumes.
class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArg> args) : rest_(format), args_(args) {}

    std::string Run() {
        for (size_t percent; (percent = rest_.find('%')) != std::string_view::npos;) {
            out_ += rest_.substr(0, percent);
            rest_.remove_prefix(percent);
            Convert();
        }
        out_ += rest_;
        // Moves the output away, so a Formatter is good for one run.
        return std::move(out_);
    }

private:
    void Convert() {
        std::string_view start = rest_;
        rest_.remove_prefix(1);
        if (Accept('%')) {
            out_ += '%';
            return;
        }

        // The order is that of the printf grammar. It also makes stars take their arguments before
        // the value: %*.*f uses width, precision, then value.
        flags_ = TakeRun("-+ #0");
        width_ = TakeNumber();
        // A dot without digits means precision 0, which differs from having no dot.
        precision_ = Accept('.') ? std::optional(TakeNumber()) : std::nullopt;
        TakeRun("hljztL");
        // Writes back what was parsed and leaves the letter to be copied as plain text, so "%d
        // %5d" with the single argument 1 gives "1 %5d". TakeArg also relies on this check.
        if (rest_.empty() || args_.empty()) {
            out_ += start.substr(0, start.size() - rest_.size());
            return;
        }

        char letter = rest_.front();
        rest_.remove_prefix(1);
        Append(TakeArg(), letter);
    }

    void Append(const FormatArg& arg, char letter) {
        switch (arg.kind) {
        // A missing or negative precision turns into a huge size_t here, and substr then keeps the
        // whole text.
        case Kind::TEXT: return AppendText(arg.text.substr(0, precision_.value_or(-1)));
        case Kind::POINTER: return AppendText(fmt::format("{}", arg.pointer));
        case Kind::REAL: return AppendNumber(arg.real, IsOneOf(letter, "fFeEgGaA") ? letter : 'g');
        default: return AppendInteger(arg, letter);
        }
    }

    // Integers are stored widened to 64 bits, with their sign. For x, X and o the mask cuts them
    // back to their own size: an int8_t of -1 keeps 64 - 56 = 8 bits and prints as ff. Sizes run
    // from 1 to 8, so the shift stays below 64.
    void AppendInteger(const FormatArg& arg, char letter) {
        bool isSigned = arg.kind == Kind::SIGNED || arg.kind == Kind::CHAR;
        if (letter == 'c' || (letter == 's' && arg.kind == Kind::CHAR))
            AppendText(std::string(1, static_cast<char>(arg.integer)));
        else if (letter == 's' && arg.kind == Kind::BOOL)
            AppendText(arg.integer ? "true" : "false");
        else if (IsOneOf(letter, "xXo"))
            AppendNumber(arg.integer & (~uint64_t{0} >> (64 - 8 * arg.size)), letter);
        else if (isSigned)
            AppendNumber(static_cast<int64_t>(arg.integer), 'd');
        else
            AppendNumber(arg.integer, 'u');
    }

    void AppendText(std::string_view text) {
        // Signed arithmetic keeps a text longer than the width from wrapping: width 5 pads "abc"
        // by 2 and "abcdef" by 0. Bytes are counted, not characters.
        size_t padding = std::max<int64_t>(std::abs(width_) - std::ssize(text), 0);
        // A star can supply a negative width, which means left-aligned as in printf.
        bool left = width_ < 0 || IsOneOf('-', flags_);
        out_.append(left ? 0 : padding, ' ').append(text).append(left ? padding : 0, ' ');
    }

    /// Each flag once: the library refuses a long run of them as a number that is too big.
    std::string Flags() const {
        std::string flags;
        for (char flag : std::string_view("-+ #0")) {
            if (IsOneOf(flag, flags_))
                flags += flag;
        }
        return flags;
    }

    template <typename T>
    void AppendNumber(T value, char letter) {
        std::string conversion = "%" + Flags();
        // A written 0 would be read as the zero flag. A negative width comes out as a minus flag
        // and its digits.
        if (width_ != 0)
            conversion += std::to_string(width_);
        // An empty optional compares less than any number, so a missing precision is left out just
        // like a negative one.
        if (precision_ >= 0)
            conversion += '.' + std::to_string(*precision_);
        out_ += fmt::sprintf(conversion + letter, value);
    }

    /// A width or precision: digits, or a star that takes an argument.
    int TakeNumber() {
        int64_t value = 0;
        if (!Accept('*')) {
            // Limiting the value at every digit keeps a long run of digits from overflowing.
            for (char digit : TakeRun("0123456789"))
                value = std::min(value * 10 + (digit - '0'), MAX_WIDTH);
        } else if (!args_.empty()) {
            const FormatArg& arg = TakeArg();
            // Size 0 marks an argument that is no integer. It is used up, but counts as 0, since
            // the union holds another member.
            value = arg.size != 0 ? static_cast<int64_t>(arg.integer) : 0;
        }
        return static_cast<int>(std::clamp(value, -MAX_WIDTH, MAX_WIDTH));
    }

    const FormatArg& TakeArg() {
        const FormatArg& arg = args_.front();
        args_ = args_.subspan(1);
        return arg;
    }

    std::string_view TakeRun(std::string_view set) {
        // If the run reaches the end, the search gives npos and substr takes everything.
        std::string_view run = rest_.substr(0, rest_.find_first_not_of(set));
        rest_.remove_prefix(run.size());
        return run;
    }

    bool Accept(char c) {
        bool found = rest_.starts_with(c);
        rest_.remove_prefix(found);
        return found;
    }

    std::string_view rest_;
    // Views the caller's initializer list, so a Formatter must not outlive that call.
    std::span<const FormatArg> args_;
    std::string out_;

    std::string_view flags_;
    int width_ = 0;
    std::optional<int> precision_;
};

} // namespace

std::string VFormat(std::string_view format, std::initializer_list<FormatArg> args) {
    if (args.size() == 0)
        return std::string(format);
    return Formatter(format, args).Run();
}

} // namespace Str
