#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading the client's own sources for what they show: their files, their
// string literals without the comments, and where each was found. The asset
// and glyph tests walk these.
namespace qv::test {

struct SourceFile {
    QString path;  // relative to the source root
    QString text;
};

// One quoted text of a source, with its place ("ui/x/Y.qml:12").
struct QuotedText {
    QString text;
    QString where;
};

// Every .qml, .cpp and .h file under the root, sorted by path.
QList<SourceFile> sourceFilesUnder(const QString& root);

// The text with its comments blanked out (strings, and the line count,
// kept), so that nothing in a comment is taken for what the code shows.
QString withoutComments(const QString& text);

// The string literals of a QML or C++ text (comments left out), their
// escapes decoded; each with the line it starts on.
QList<QuotedText> quotedTextsOf(const SourceFile& file);

}  // namespace qv::test
