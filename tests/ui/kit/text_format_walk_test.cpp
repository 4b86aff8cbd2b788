// Text from other users is never rendered as markup: a name such as
// `<img src=...>` drawn by a Text with the default (automatic) format makes
// Qt lay it out as rich text and fetch the picture. This walks every Text
// and Label in the project's QML and holds each to the plain format, but
// for the few that show what the project's own renderers made from escaped
// input.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <memory>

#include "support/qstring_printer.h"

namespace qv::ui {
namespace {

// The rich ones: file, the start of the text it shows, and why that text is
// safe as markup.
struct RichText {
    const char* file;
    const char* textStart;
    const char* reason;
};
constexpr RichText kRichTexts[] = {
    {"src/ui/messages/qml/TextBubbleBody.qml", "root.bodyHtml",
     "the bubble's text, escaped and given the emoji font by the message row"},
    {"src/ui/messages/qml/MarkdownBody.qml", "blockItem.block.html",
     "a Markdown block, written from the parsed nodes with every literal escaped"},
    {"src/ui/messages/qml/MarkdownBody.qml", "cellBox.html", "a Markdown table cell, written as the blocks are"},
    {"src/ui/messages/qml/CodeBlockViewer.qml", "root.highlighted", "a code block, escaped before it is coloured"},
    {"src/ui/conversations/qml/SearchResultDelegate.qml", "row.kind === \"message\" ? row.title : row.titleMarkup",
     "the search hit's title, escaped with the keyword in bold (plain for a message hit)"},
    {"src/ui/conversations/qml/SearchResultDelegate.qml",
     "row.kind === \"message\" ? row.previewMarkup : row.subtitleMarkup",
     "the search hit's preview, escaped with the keyword in bold"},
    {"src/ui/details/qml/ConversationMessageSearchPage.qml", "hit.markup",
     "a message search hit, escaped with the keyword coloured"},
    {"src/features/settings/qml/RunLogPage.qml", "\"<font color='\" + AppTheme.secondaryText",
     "a run-log line, escaped in the binding, in the level's colour"},
};

struct Block {
    qsizetype open = 0;
    qsizetype close = 0;
    QString type;  // the object's type name, unqualified; empty for a code block
};

// The brace blocks of a QML file, strings and comments skipped; a block whose
// brace follows an identifier is an object of that type.
QList<Block> blocksOf(const QString& src) {
    QList<Block> out;
    QList<Block> open;
    QString ident;
    qsizetype identEnd = -1;
    const qsizetype n = src.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = src[i];
        if (src.mid(i, 2) == u"//") {
            const qsizetype j = src.indexOf(u'\n', i);
            i = j < 0 ? n : j;
            continue;
        }
        if (src.mid(i, 2) == u"/*") {
            const qsizetype j = src.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype j = i + 1;
            while (j < n && src[j] != c) j += src[j] == u'\\' ? 2 : 1;
            i = j + 1;
            ident.clear();
            continue;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == u'_' || src[j] == u'.')) ++j;
            ident = src.mid(i, j - i);
            identEnd = j;
            i = j;
            continue;
        }
        if (c == u'{') {
            Block b;
            b.open = i;
            if (!ident.isEmpty() && src.mid(identEnd, i - identEnd).trimmed().isEmpty()) {
                b.type = ident.section(u'.', -1);
            }
            open.append(b);
        } else if (c == u'}' && !open.isEmpty()) {
            Block b = open.takeLast();
            b.close = i;
            out.append(b);
        }
        if (!c.isSpace()) ident.clear();
        ++i;
    }
    return out;
}

// The block's own text: nested blocks blanked, so that a property of a child
// is not taken for the block's.
QString ownText(const QString& src, const Block& block, const QList<Block>& all) {
    QString own = src.mid(block.open + 1, block.close - block.open - 1);
    for (const Block& inner : all) {
        if (inner.open > block.open && inner.close < block.close) {
            for (qsizetype k = inner.open; k <= inner.close; ++k) own[k - block.open - 1] = u' ';
        }
    }
    return own;
}

// The value of a property set in the block's own text, up to the end of its
// line or statement; null when the block does not set it.
QString propertyValue(const QString& own, const QString& name) {
    const QRegularExpression re(QStringLiteral("(?:^|[\\s;{])%1\\s*:\\s*([^;\\n]*)").arg(name));
    const auto m = re.match(own);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

const RichText* richEntry(const QString& file, const QString& text) {
    for (const RichText& r : kRichTexts) {
        if (file == QLatin1String(r.file) && text.startsWith(QLatin1String(r.textStart))) return &r;
    }
    return nullptr;
}

const QString kPlainFormats[] = {QStringLiteral("Text.PlainText"), QStringLiteral("TextEdit.PlainText")};

TEST(TextFormatWalkTest, EveryTextAndLabelIsPlainButTheProjectsOwnRenderers) {
    const QString root = QStringLiteral(QV_SOURCE_DIR);
    QStringList faults;
    int texts = 0;
    QSet<const RichText*> richSeen;
    QDirIterator files(root + QStringLiteral("/src"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString rel = path.mid(root.size() + 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString src = QString::fromUtf8(f.readAll());
        const QList<Block> blocks = blocksOf(src);
        for (const Block& b : blocks) {
            const QString own = ownText(src, b, blocks);
            const QString format = propertyValue(own, QStringLiteral("textFormat"));
            const int line = int(src.left(b.open).count(u'\n')) + 1;
            const QString where = QStringLiteral("%1:%2").arg(rel).arg(line);
            const bool isText = b.type == u"Text" || b.type == u"Label";
            if (format.isNull()) {
                if (isText) faults << where + QStringLiteral(" has the default (automatic) format");
                if (isText) ++texts;
                continue;
            }
            if (isText) ++texts;
            if (std::find(std::begin(kPlainFormats), std::end(kPlainFormats), format) != std::end(kPlainFormats)) {
                continue;
            }
            // Any other format, on any item (a Text of the project's own type
            // included), must be one of the listed renderers.
            const RichText* entry = richEntry(rel, propertyValue(own, QStringLiteral("text")));
            if (entry) {
                richSeen.insert(entry);
            } else {
                faults << where + QStringLiteral(" sets ") + format + QStringLiteral(" on a text not listed as rich");
            }
        }
    }
    EXPECT_GT(texts, 500) << "the walk found too few texts: is the source folder right?";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // An entry that matches nothing is a stale reason: the list says only
    // what is true.
    for (const RichText& r : kRichTexts) {
        EXPECT_TRUE(richSeen.contains(&r)) << r.file << " " << r.textStart << " is listed but not found";
    }
}

// The walk leaves text edits alone because their default format is plain;
// this holds that default, and the automatic one that makes Text unsafe.
TEST(TextFormatWalkTest, TheDefaultsTheWalkReliesOn) {
    QQmlEngine engine;
    const struct {
        const char* type;
        int format;
    } cases[] = {{"Text", 2 /* AutoText */}, {"TextEdit", 0 /* PlainText */}, {"TextArea", 0}};
    for (const auto& c : cases) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls.Basic\n") + c.type + " {}", QUrl());
        std::unique_ptr<QObject> item(component.create());
        ASSERT_TRUE(item) << c.type << " " << component.errorString().toStdString();
        EXPECT_EQ(item->property("textFormat").toInt(), c.format) << c.type;
    }
}

}  // namespace
}  // namespace qv::ui
