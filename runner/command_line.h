// Command-line splitting and UTF-16 to UTF-8 conversion with the Windows rules, written
// portably so that every platform gives the application the same arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::host {

// Splits a command line as the Windows shell does: the program path ends at the first
// blank (or its closing quote) with no escapes; in later arguments 2n backslashes before
// a quote give n backslashes and toggle quoting, 2n+1 give n backslashes and a literal
// quote, a doubled quote inside quotes is a literal quote, other backslashes are literal.
// An empty text yields no arguments; a text holding a NUL is refused.
std::optional<std::vector<std::u16string>> SplitCommandLine(std::u16string_view commandLine);

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::u16string QuoteCommandLineArgument(std::u16string_view argument);

// UTF-8 of a UTF-16 text; no text, an empty text or one with an unpaired surrogate give "".
std::string WideToUtf8(const char16_t* text);
std::string WideToUtf8(std::u16string_view text);

// The arguments of this process without the program path, each as UTF-8; an argument
// that cannot be converted is passed as an empty text.
std::vector<std::string> GetUtf8CommandLineArguments();
// The same for a given command line.
std::vector<std::string> Utf8ArgumentsOf(std::u16string_view commandLine);

}  // namespace brivanta::host
