/*
 * Turns a block of code into coloured HTML in one pass from left to right. The language name picks
 * a family, and the family decides the comment signs, the quote characters and the keyword set.
 * Each turn of the loop in highlightCode takes one token at index i, appends it escaped and moves
 * i past it, so no character is read as the start of two tokens. Comments are tested before
 * strings, numbers and words, which keeps quotes and keywords inside a comment from being coloured
 * on their own. An unknown language skips the scan and is only escaped.
 */
#include "im/content/code_highlighter.h"

#include <QSet>

#include "im/content/markdown_blocks.h"

namespace qv {
namespace {

// Languages that share comment signs and one keyword set. Ruby counts as python here because both
// start a comment with a hash.
enum class Family { none, cLike, python, shell, sql };

// Matching ignores case, so "SQL" and "sql" give the same family. An empty or unlisted name gives
// none.
Family familyOf(const QString& language) {
    static const QSet<QString> cLike{"c",    "cpp",        "cc", "h",    "hpp",   "java",   "js", "javascript",
                                     "ts",   "typescript", "go", "rust", "rs",    "kotlin", "kt", "swift",
                                     "dart", "csharp",     "cs", "php",  "scala", "json",   "qml"};
    const QString l = language.toLower();
    if (cLike.contains(l)) return Family::cLike;
    if (l == QLatin1String("python") || l == QLatin1String("py") || l == QLatin1String("ruby") ||
        l == QLatin1String("rb"))
        return Family::python;
    if (l == QLatin1String("bash") || l == QLatin1String("sh") || l == QLatin1String("shell") ||
        l == QLatin1String("zsh"))
        return Family::shell;
    if (l == QLatin1String("sql")) return Family::sql;
    return Family::none;
}

// The sets are built once and handed out by reference, so the result stays valid for the caller.
// The sql words are stored in lower case, so a word must be lowered before it is looked up there.
const QSet<QString>& keywords(Family f) {
    static const QSet<QString> cLike{
        "auto",   "break",  "case",      "catch",    "class",    "const",    "continue", "default",   "delete",
        "do",     "else",   "enum",      "export",   "extends",  "false",    "final",    "finally",   "fn",
        "for",    "func",   "function",  "if",       "impl",     "import",   "in",       "interface", "let",
        "match",  "mut",    "namespace", "new",      "null",     "nullptr",  "package",  "private",   "protected",
        "public", "return", "static",    "struct",   "super",    "switch",   "this",     "throw",     "true",
        "try",    "type",   "typedef",   "typeof",   "use",      "using",    "val",      "var",       "void",
        "while",  "yield",  "async",     "await",    "int",      "bool",     "char",     "double",    "float",
        "long",   "string", "virtual",   "override", "template", "typename", "pub",      "mod",       "trait",
        "self"};
    static const QSet<QString> python{
        "and",  "as",   "assert", "async", "await",    "break", "class", "continue", "def",   "del",
        "elif", "else", "except", "False", "finally",  "for",   "from",  "global",   "if",    "import",
        "in",   "is",   "lambda", "None",  "nonlocal", "not",   "or",    "pass",     "raise", "return",
        "True", "try",  "while",  "with",  "yield",    "end",   "do",    "then",     "self"};
    static const QSet<QString> shell{"if",    "then", "else", "elif",     "fi",     "for",    "in",    "do",   "done",
                                     "while", "case", "esac", "function", "return", "export", "local", "echo", "exit"};
    static const QSet<QString> sql{"select", "from",     "where",  "insert", "into",    "values", "update",
                                   "set",    "delete",   "create", "table",  "drop",    "alter",  "join",
                                   "left",   "right",    "inner",  "outer",  "on",      "and",    "or",
                                   "not",    "null",     "order",  "by",     "group",   "having", "limit",
                                   "as",     "distinct", "union",  "index",  "primary", "key"};
    static const QSet<QString> none;
    switch (f) {
        case Family::cLike:
            return cLike;
        case Family::python:
            return python;
        case Family::shell:
            return shell;
        case Family::sql:
            return sql;
        case Family::none:
            break;
    }
    return none;
}

// Escapes text itself, so callers pass it raw; text escaped beforehand would show its entities.
// The style goes into the tag as it is.
QString span(const QString& style, const QString& text) {
    return QStringLiteral("<font color=\"") + style + QStringLiteral("\">") + escapeForStyledText(text) +
           QStringLiteral("</font>");
}

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

QString highlightCode(const QString& code, const QString& language) {
    QString text = code;
    // Done before the scan, so every index below refers to text and not to code. The width is
    // fixed and does not follow tab stops.
    text.replace(u'\t', QStringLiteral("        "));
    const Family family = familyOf(language);
    if (family == Family::none) {
        return QStringLiteral("<pre>") + escapeForStyledText(text) + QStringLiteral("</pre>");
    }
    const QSet<QString>& words = keywords(family);
    const bool hashComments = family == Family::python || family == Family::shell;
    QString out = QStringLiteral("<pre>");
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const bool lineComment = (family == Family::cLike && c == u'/' && i + 1 < n && text[i + 1] == u'/') ||
                                 (family == Family::sql && c == u'-' && i + 1 < n && text[i + 1] == u'-') ||
                                 (hashComments && c == u'#');
        if (lineComment) {
            qsizetype end = text.indexOf(u'\n', i);
            // The newline stays outside the comment and is written by the last branch on the next
            // turn. A comment on the last line has none and runs to the end.
            if (end < 0) end = n;
            out +=
                QStringLiteral("<i>") + span(QStringLiteral("#999988"), text.mid(i, end - i)) + QStringLiteral("</i>");
            i = end;
        } else if (family == Family::cLike && c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            out +=
                QStringLiteral("<i>") + span(QStringLiteral("#999988"), text.mid(i, end - i)) + QStringLiteral("</i>");
            i = end;
        } else if (c == u'"' || c == u'\'' || (c == u'`' && family == Family::cLike)) {
            qsizetype j = i + 1;
            while (j < n && text[j] != c && text[j] != u'\n') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string. In "a\"b" j goes 1, 2, 4, 5 and stops at the last quote, giving end
                // = 6.
                j += (text[j] == u'\\' && j + 1 < n) ? 2 : 1;
            }
            // The closing quote belongs to the token, a newline does not. A lone apostrophe
            // therefore colours no further than its line, unless a backslash stands before the
            // newline.
            const qsizetype end = j < n && text[j] == c ? j + 1 : std::min(j, n);
            out += span(QStringLiteral("#DD1144"), text.mid(i, end - i));
            i = end;
        } else if (c.isDigit()) {
            // Letters, dots and underscores are taken too, so 0xFF, 1_000 and 3.14f are each one
            // number.
            qsizetype j = i;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'.' || text[j] == u'_')) ++j;
            out += span(QStringLiteral("#008080"), text.mid(i, j - i));
            i = j;
        } else if (isIdentStart(c)) {
            // The whole word is read before the look-up, so "format" is not taken for "for".
            qsizetype j = i;
            while (j < n && isIdentPart(text[j])) ++j;
            const QString word = text.mid(i, j - i);
            // Only sql ignores case, and the word is still printed as it was typed. In python
            // "True" is a keyword and "true" is not.
            const bool keyword = words.contains(family == Family::sql ? word.toLower() : word);
            out += keyword ? QStringLiteral("<b>") + span(QStringLiteral("#333333"), word) + QStringLiteral("</b>")
                           : escapeForStyledText(word);
            i = j;
        } else {
            out += escapeForStyledText(QString(c));
            ++i;
        }
    }
    out += QStringLiteral("</pre>");
    return out;
}

QString codeLanguageLabel(const QString& language) { return language.toUpper(); }

}  // namespace qv
