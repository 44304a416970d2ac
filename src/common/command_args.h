#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Cmd {

/// One command split into its arguments. Argument 0 is the command's name as it was typed.
///
/// White space separates, double quotes group, a backslash takes the next byte literally, and both
/// kinds of C++ comment are skipped.
class Args {
public:
    Args() = default;
    explicit Args(std::string_view text);

    int Argc() const { return static_cast<int>(args_.size()); }
    /// The empty text for an index out of range.
    const std::string& Argv(int index) const;

    /// The arguments from `start` on, quoted so that the result splits back into the same ones.
    std::string EscapedArgs(int start) const;
    /// The arguments from `start` on, unquoted and joined by single blanks.
    std::string ConcatArgs(int start) const;

    const std::vector<std::string>& ArgVector() const { return args_; }
    auto begin() const { return args_.begin(); }
    auto end() const { return args_.end(); }

private:
    std::vector<std::string> args_;
};

/// Takes the first command and the ';' or newline that ends it off `text`. Returns the command alone.
std::string_view SplitCommand(std::string_view& text);

/// Quotes `text` as one argument of a buffered command. Cuts it at a newline, with a warning, because
/// no quoting can keep a newline from ending the command.
std::string Escape(std::string_view text);

} // namespace Cmd

/// Quotes `text` as one argument of a network command, in at most 8191 bytes. Newlines are kept, so the
/// result must never go into the command buffer: use Cmd::Escape there.
std::string Cmd_QuoteString(std::string_view text);

/// The arguments of a command line as plain text, joined by single blanks.
std::string Cmd_DequoteString(std::string_view text);
