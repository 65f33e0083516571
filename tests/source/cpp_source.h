// What the source checks read of C++: tokens rather than lines, so that a comment, a string, a
// line break or a spelling of an include cannot hide what a rule forbids, nor a word inside a
// comment or a string raise a false alarm.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace cpp_source {

struct Token {
  enum Kind { Word, Number, String, Char, Punct, Directive };
  Kind kind;
  QString text;  // a string's or character's contents without quotes; a directive without comments
  int line;      // 1-based, of the token's first character
};

namespace detail {

inline bool wordStart(QChar c) { return c.isLetter() || c == u'_'; }
inline bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace detail

// The tokens of `source`: comments dropped, a preprocessor line as one Directive token (its line
// continuations joined), string literals of every spelling (prefixes, raw strings, user-defined
// suffixes) as one String token each.
inline QList<Token> tokenize(const QString& source) {
  using detail::wordChar;
  using detail::wordStart;
  QList<Token> out;
  const qsizetype n = source.size();
  qsizetype i = 0;
  int line = 1;
  bool lineStart = true;  // only blanks since the last line break
  auto at = [&](qsizetype k) { return k < n ? source[k] : QChar(); };
  // Skips a comment at i, if any; keeps the line count.
  auto skipComment = [&]() -> bool {
    if (at(i) != u'/') return false;
    if (at(i + 1) == u'/') {
      while (i < n && !(source[i] == u'\n' && at(i - 1) != u'\\')) {
        if (source[i] == u'\n') ++line;
        ++i;
      }
      return true;
    }
    if (at(i + 1) == u'*') {
      i += 2;
      while (i < n && !(source[i] == u'*' && at(i + 1) == u'/')) {
        if (source[i] == u'\n') ++line;
        ++i;
      }
      i = std::min(n, i + 2);
      return true;
    }
    return false;
  };
  // A quoted literal whose opening quote is at i; returns its contents.
  auto quoted = [&](QChar quote) {
    QString text;
    ++i;
    while (i < n && source[i] != quote && source[i] != u'\n') {
      if (source[i] == u'\\' && i + 1 < n) {
        if (source[i + 1] == u'\n') ++line;
        else text += source.mid(i, 2);
        i += 2;
        continue;
      }
      text += source[i++];
    }
    if (i < n && source[i] == quote) ++i;
    return text;
  };
  auto suffix = [&] {
    if (i < n && wordStart(source[i]))
      while (i < n && wordChar(source[i])) ++i;
  };
  while (i < n) {
    const QChar c = source[i];
    if (c == u'\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (c == u'\\' && at(i + 1) == u'\n') {
      i += 2;
      ++line;
      continue;
    }
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (skipComment()) continue;
    const int first = line;
    if (c == u'#' && lineStart) {
      QString text;
      while (i < n && !(source[i] == u'\n')) {
        if (source[i] == u'\\' && at(i + 1) == u'\n') {
          i += 2;
          ++line;
          text += u' ';
          continue;
        }
        if (skipComment()) {
          text += u' ';
          continue;
        }
        if (source[i] == u'"' || source[i] == u'\'') {
          const QChar q = source[i];
          text += q + quoted(q) + q;
          continue;
        }
        text += source[i++];
      }
      out << Token{Token::Directive, text.simplified(), first};
      continue;
    }
    lineStart = false;
    if (wordStart(c)) {
      const qsizetype from = i;
      while (i < n && wordChar(source[i])) ++i;
      const QString word = source.mid(from, i - from);
      static const QSet<QString> stringPrefixes{QStringLiteral("u8"), QStringLiteral("u"), QStringLiteral("U"),
                                                QStringLiteral("L")};
      static const QSet<QString> rawPrefixes{QStringLiteral("R"), QStringLiteral("u8R"), QStringLiteral("uR"),
                                             QStringLiteral("UR"), QStringLiteral("LR")};
      if (at(i) == u'"' && rawPrefixes.contains(word)) {
        const qsizetype open = source.indexOf(u'(', i);
        const QString delimiter = source.mid(i + 1, open - i - 1);
        const QString close = QChar(u')') + delimiter + QChar(u'"');
        const qsizetype end = source.indexOf(close, open);
        const qsizetype stop = end < 0 ? n : end;
        const QString text = source.mid(open + 1, stop - open - 1);
        line += int(text.count(u'\n'));
        i = end < 0 ? n : end + close.size();
        suffix();
        out << Token{Token::String, text, first};
        continue;
      }
      if ((at(i) == u'"' || at(i) == u'\'') && stringPrefixes.contains(word)) {
        const QChar q = source[i];
        const QString text = quoted(q);
        suffix();
        out << Token{q == u'"' ? Token::String : Token::Char, text, first};
        continue;
      }
      out << Token{Token::Word, word, first};
      continue;
    }
    if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
      const qsizetype from = i;
      while (i < n && (wordChar(source[i]) || source[i] == u'.' || (source[i] == u'\'' && wordChar(at(i + 1))) ||
                       ((source[i] == u'+' || source[i] == u'-') &&
                        (at(i - 1) == u'e' || at(i - 1) == u'E' || at(i - 1) == u'p' || at(i - 1) == u'P'))))
        ++i;
      out << Token{Token::Number, source.mid(from, i - from), first};
      continue;
    }
    if (c == u'"' || c == u'\'') {
      const QString text = quoted(c);
      suffix();
      out << Token{c == u'"' ? Token::String : Token::Char, text, first};
      continue;
    }
    static const QStringList multi{QStringLiteral("->*"), QStringLiteral("::"), QStringLiteral("->"),
                                   QStringLiteral(".*"), QStringLiteral("...")};
    QString punct = c;
    for (const QString& m : multi)
      if (source.mid(i, m.size()) == m) {
        punct = m;
        break;
      }
    i += punct.size();
    out << Token{Token::Punct, punct, first};
  }
  return out;
}

// One #include of a file of app/.
struct Include {
  int line = 0;
  QString spelled;   // as written between the quotes or brackets; for a macro include, the macro
  QString resolved;  // the included file's path under app/, empty when it is none of app's
  bool macro = false;
};

// The includes of `file` (a path under app/) as the compiler finds them: a quoted name beside
// the file first, then from the include root app/ (which is also on the bracket path).
inline QList<Include> includesOf(const QString& file, const QList<Token>& tokens, const QSet<QString>& appFiles) {
  QList<Include> out;
  const QString dir = file.contains(u'/') ? file.section(u'/', 0, -2) + u'/' : QString();
  for (const Token& t : tokens) {
    if (t.kind != Token::Directive) continue;
    QString d = t.text.mid(1).trimmed();  // past the '#'
    if (!d.startsWith(QLatin1String("include"))) continue;
    d = d.mid(d.startsWith(QLatin1String("include_next")) ? 12 : 7).trimmed();
    Include inc;
    inc.line = t.line;
    const QChar open = d.isEmpty() ? QChar() : d[0];
    if (open == u'"' || open == u'<') {
      const qsizetype close = d.indexOf(open == u'"' ? u'"' : u'>', 1);
      inc.spelled = d.mid(1, close < 0 ? -1 : close - 1);
      QStringList tries;
      if (open == u'"') tries << QDir::cleanPath(dir + inc.spelled);
      tries << QDir::cleanPath(inc.spelled);
      for (const QString& path : tries)
        if (appFiles.contains(path)) {
          inc.resolved = path;
          break;
        }
    } else {
      inc.spelled = d;
      inc.macro = true;
    }
    out << inc;
  }
  return out;
}

// app/'s C++ files by path under app/.
inline QHash<QString, QString> appSources(const QString& appRoot) {
  QHash<QString, QString> sources;
  QDirIterator it(appRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) sources.insert(path.mid(appRoot.size()), QString::fromUtf8(file.readAll()));
  }
  return sources;
}

// Every file's includes of app's files (and its macro includes), by path under app/.
inline QHash<QString, QList<Include>> includeGraph(const QHash<QString, QString>& sources) {
  const QSet<QString> files(sources.keyBegin(), sources.keyEnd());
  QHash<QString, QList<Include>> graph;
  for (auto s = sources.cbegin(); s != sources.cend(); ++s)
    graph.insert(s.key(), includesOf(s.key(), tokenize(s.value()), files));
  return graph;
}

}  // namespace cpp_source
