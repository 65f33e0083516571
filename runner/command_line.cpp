/*
 * Turns a command line into UTF-8 arguments: Utf8ArgumentsOf splits the UTF-16 text, drops the
 * program path and converts the rest one by one, and GetUtf8CommandLineArguments feeds it the line
 * of the running process. QuoteCommandLineArgument is the inverse of the splitting for a single
 * argument after the program path.
 */
#include "command_line.h"

#include "platform/platform.h"

namespace brivanta::host {

namespace {
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::optional<std::vector<std::u16string>> SplitCommandLine(std::u16string_view line) {
  if (line.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::vector<std::u16string> args;
  if (line.empty()) return args;

  size_t i = 0;
  // The program path knows no escapes: it ends at the closing quote or the first blank.
  std::u16string program;
  if (line[0] == u'"') {
    for (i = 1; i < line.size() && line[i] != u'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    // A line that starts with a blank gives an empty program path, so the first word after it
    // still counts as an argument.
    for (; i < line.size() && !isBlank(line[i]); ++i) program += line[i];
  }
  args.push_back(std::move(program));
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i == line.size()) return args;

  // quotes: 0 outside a quoted stretch, 1 inside; a third quote in a row is a literal one.
  int quotes = 0;
  // Length of the backslash run at the end of current. The run is copied as it is read and cut
  // back only if a quote follows.
  size_t backslashes = 0;
  std::u16string current;
  while (i < line.size()) {
    const char16_t c = line[i];
    if (isBlank(c) && quotes == 0) {
      args.push_back(std::move(current));
      current.clear();
      while (i < line.size() && isBlank(line[i])) ++i;
      // A run that ended at a blank stays literal and must not count towards a quote in the next
      // argument.
      backslashes = 0;
      if (i == line.size()) return args;
      continue;
    }
    if (c == u'\\') {
      current += c;
      ++backslashes;
      ++i;
      continue;
    }
    if (c == u'"') {
      if (backslashes % 2 == 0) {
        // With four backslashes before the quote, two are dropped, two stay and the quote toggles.
        // With five, three are dropped and the quote is added as text.
        current.resize(current.size() - backslashes / 2);
        ++quotes;
      } else {
        current.resize(current.size() - backslashes / 2 - 1);
        current += u'"';
      }
      ++i;
      backslashes = 0;
      // For "a""b" the quote after a makes 2 and the next one 3, so a literal quote is added and
      // the count returns to 0: the result is a"b.
      while (i < line.size() && line[i] == u'"') {
        if (++quotes == 3) {
          current += u'"';
          quotes = 0;
        }
        ++i;
      }
      if (quotes == 2) quotes = 0;
      continue;
    }
    current += c;
    backslashes = 0;
    ++i;
  }
  args.push_back(std::move(current));
  return args;
}

std::u16string QuoteCommandLineArgument(std::u16string_view argument) {
  // An empty argument needs the quotes, or the splitter would see only blanks.
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
    return std::u16string(argument);
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // One backslash and a quote become three backslashes and a quote, which the splitter halves
      // back.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote must not escape it.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::string WideToUtf8(const char16_t* text) {
  if (!text) return {};
  return WideToUtf8(std::u16string_view(text));
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= text.size()) return {};
      const char32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return {};
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return {};
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Utf8ArgumentsOf(std::u16string_view commandLine) {
  std::vector<std::string> out;
  const auto args = SplitCommandLine(commandLine);
  if (!args || args->empty()) return out;
  for (size_t i = 1; i < args->size(); ++i) out.push_back(WideToUtf8((*args)[i]));
  return out;
}

std::vector<std::string> GetUtf8CommandLineArguments() { return Utf8ArgumentsOf(platform::ProcessCommandLine()); }

}  // namespace brivanta::host
