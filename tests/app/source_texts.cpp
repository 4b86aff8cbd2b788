/*
 * Gathers the QML and C++ sources under a folder and pulls the quoted strings out of them. A
 * SourceFile from sourceFilesUnder can go straight to quotedTextsOf, which blanks the comments
 * through withoutComments, scans the result for quotes and passes ordinary literals, but not raw
 * ones, through decoded. Blanking keeps the length and the line breaks, so lines counted on the
 * blanked copy match the file.
 */
#include "source_texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>

namespace qv::test {

QList<SourceFile> sourceFilesUnder(const QString& root) {
    QList<SourceFile> files;
    QDirIterator it(root, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        files.append({QDir(root).relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
    // QDirIterator promises no order, so the sort keeps results the same from run to run.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

QString withoutComments(const QString& text) {
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'' || c == u'`') {
            // A C++ raw string (R"x(...)x") runs to its own delimiter.
            if (c == u'"' && i > 0 && text[i - 1] == u'R') {
                const qsizetype open = text.indexOf(u'(', i);
                if (open > 0) {
                    const QString end = u')' + text.mid(i + 1, open - i - 1) + u'"';
                    const qsizetype close = text.indexOf(end, open);
                    i = close < 0 ? n : close + end.size();
                    continue;
                }
            }
            ++i;
            // A line break ends the scan too, which keeps a lone apostrophe from swallowing the
            // lines after it. A backslash takes the next character along, so an escaped quote
            // doesn't close the literal.
            while (i < n && text[i] != c && text[i] != u'\n') {
                if (text[i] == u'\\') ++i;
                ++i;
            }
            ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            while (i < n && text[i] != u'\n') out[i++] = u' ';
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i) {
                if (text[i] != u'\n') out[i] = u' ';
            }
        } else {
            ++i;
        }
    }
    return out;
}

namespace {

// A literal's body with its escapes read (\n, \", \\, \uXXXX, \UXXXXXXXX).
QString decoded(QStringView body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar e = body[++i];
        const int digits = e == u'u' ? 4 : e == u'U' ? 8 : 0;
        if (digits > 0 && i + digits < body.size()) {
            bool ok = false;
            const char32_t point = body.mid(i + 1, digits).toUInt(&ok, 16);
            if (ok) {
                out += QString::fromUcs4(&point, 1);
                i += digits;
                continue;
            }
        }
        // Other escaped characters stand for themselves, which covers the quote and the backslash.
        out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
    }
    return out;
}

}  // namespace

QList<QuotedText> quotedTextsOf(const SourceFile& file) {
    const QString text = withoutComments(file.text);
    QList<QuotedText> out;
    int line = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++line;
            continue;
        }
        if (c != u'"' && c != u'\'') continue;
        if (c == u'"' && i > 0 && text[i - 1] == u'R') {
            const qsizetype open = text.indexOf(u'(', i);
            const QString end = u')' + text.mid(i + 1, open - i - 1) + u'"';
            const qsizetype close = open < 0 ? -1 : text.indexOf(end, open);
            if (close > 0) {
                out.append({text.mid(open + 1, close - open - 1), file.path + u':' + QString::number(line)});
                // Counted after the append, so the entry keeps the line the literal starts on.
                line += static_cast<int>(text.mid(i, close - i).count(u'\n'));
                // Stops on the closing quote, as the loop's own step moves past it. For R"x(ab)x"
                // at the start of the text, close is 6 and end has 3 characters, giving 8.
                i = close + end.size() - 1;
                continue;
            }
        }
        qsizetype j = i + 1;
        while (j < n && text[j] != c && text[j] != u'\n') {
            if (text[j] == u'\\') ++j;
            ++j;
        }
        // Character literals of C++ ('x') are code, not texts.
        if (c == u'"' || file.path.endsWith(QLatin1String(".qml"))) {
            out.append({decoded(QStringView(text).mid(i + 1, j - i - 1)), file.path + u':' + QString::number(line)});
        }
        i = j;
    }
    return out;
}

}  // namespace qv::test
