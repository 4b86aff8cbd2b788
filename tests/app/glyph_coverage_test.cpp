// No text of the client draws a missing glyph: every character of the
// sources' quoted texts is in a font the client draws with, and emoji come
// from the colour emoji font, in the chat as elsewhere.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>

#include "source_texts.h"
#include "ui/kit/app_text_styles.h"
#include "ui/messages/message_row.h"

namespace qv::test {
namespace {

// The fonts the client's font list names that this machine has, the
// generic family as the system resolves it included.
QList<QRawFont> clientFonts() {
    QList<QRawFont> fonts;
    const QStringList installed = QFontDatabase::families();
    const QStringList families =
        QStringList{QString::fromLatin1(ui::AppTextStyles::kThemeFont)} + ui::AppTextStyles::fontFamilyFallback();
    for (const QString& family : families) {
        const QString resolved = installed.contains(family) ? family : QFontInfo(QFont(family)).family();
        if (!installed.contains(resolved)) continue;
        QFont font(resolved);
        font.setPixelSize(16);
        const QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid() && raw.familyName() == resolved) fonts.append(raw);
    }
    return fonts;
}

// Characters that are never drawn on their own: the shaper folds them into
// the sequence they join or select (joiners, variation selectors, tags).
bool drawnAlone(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return false;
    if (c >= 0xE0020 && c <= 0xE007F) return false;
    return true;
}

// The quoted texts with a character that none of the fonts has, each with
// its place and those characters: "where: U+XXXX x in "text"".
QStringList uncoveredCharacters(const QList<QuotedText>& texts, const QList<QRawFont>& fonts) {
    QHash<char32_t, bool> covered;
    QStringList out;
    for (const QuotedText& quoted : texts) {
        QStringList missing;
        for (const uint point : quoted.text.toUcs4()) {
            const char32_t c = point;
            if (c < 0x80 || !drawnAlone(c)) continue;
            auto known = covered.find(c);
            if (known == covered.end()) {
                known = covered.insert(c, std::any_of(fonts.begin(), fonts.end(),
                                                      [&](const QRawFont& f) { return f.supportsCharacter(c); }));
            }
            if (!known.value()) {
                missing << QStringLiteral("U+%1 %2")
                               .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
                               .arg(QString::fromUcs4(&c, 1));
            }
        }
        if (!missing.isEmpty()) {
            out << QStringLiteral("%1: %2 in \"%3\"").arg(quoted.where, missing.join(u' '), quoted.text.left(40));
        }
    }
    return out;
}

QList<QuotedText> quotedTextsUnder(const QString& root) {
    QList<QuotedText> texts;
    for (const SourceFile& file : sourceFilesUnder(root)) texts += quotedTextsOf(file);
    return texts;
}

TEST(GlyphCoverageTest, EveryCharacterTheSourcesShowIsInAFontOfTheClient) {
    const QList<QRawFont> fonts = clientFonts();
    QStringList names;
    for (const QRawFont& f : fonts) names << f.familyName();
    // The machine's fonts are those the install script brings.
    ASSERT_TRUE(names.contains(QStringLiteral("Noto Sans CJK SC"))) << names.join(", ").toStdString();
    ASSERT_TRUE(names.contains(QStringLiteral("Noto Color Emoji"))) << names.join(", ").toStdString();
    const QList<QuotedText> texts = quotedTextsUnder(QStringLiteral(QV_SOURCE_DIR));
    ASSERT_GT(texts.size(), 1000);
    const QStringList missing = uncoveredCharacters(texts, fonts);
    EXPECT_TRUE(missing.isEmpty()) << "no font draws:\n" << missing.join(u'\n').toStdString();
}

TEST(GlyphCoverageTest, TheCheckFindsAPlantedCharacterNoFontHas) {
    const SourceFile fixture{
        QStringLiteral("Fixture.qml"),
        QStringLiteral("Column {\n"
                       "    // \"\\U000F0002\" in a comment is not shown\n"
                       "    Text { text: \"已读 ✓ 😀 👍🏽 ❤️ 👨‍👩‍👧\" }\n"
                       "    Text { text: \"\\U000F0001 未知\" }\n"
                       "}\n")};
    const QStringList missing = uncoveredCharacters(quotedTextsOf(fixture), clientFonts());
    EXPECT_EQ(missing, QStringList{QString::fromUtf8("Fixture.qml:4: U+f0001 \U000F0001 in \"\U000F0001 未知\"")});
}

// An item under another by its objectName, through the visual children
// (a Repeater's delegates have no object parent to find them by).
QQuickItem* findItem(QQuickItem* under, const QString& name) {
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// How many pixels of an image are drawn, and how many of them in colour.
struct Ink {
    int drawn = 0;
    int coloured = 0;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 235 || c.green() < 235 || c.blue() < 235) {
                ++ink.drawn;
                if (c.hsvSaturation() > 80 && c.value() > 60) ++ink.coloured;
            }
        }
    }
    return ink;
}

// The chat's text bubble with the client's font: 😀 and ❤ have plain
// outlines in the generic fonts, and were drawn from those in one colour.
TEST(GlyphCoverageTest, EmojiInAChatBubbleComeFromTheColourFont) {
    const QFont previous = QGuiApplication::font();
    QGuiApplication::setFont(ui::AppTextStyles::applicationFont(previous));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import Quorvane.Messages
Window {
    width: 300; height: 60; visible: true; color: "white"
    property var bodies: []
    Row {
        spacing: 10
        Repeater {
            model: bodies
            TextBubbleBody {
                required property var modelData
                required property int index
                objectName: "bubble" + index
                maxWidth: 80
                bodyHtml: modelData; isMarkdown: false; textColor: "#1C1E2B"
            }
        }
    }
}
)");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    const QStringList emoji{QStringLiteral("😀"), QStringLiteral("❤"), QStringLiteral("👍")};
    QVariantList bodies;
    for (const QString& e : emoji) bodies << ui::withEmojiFont(e);
    window->setProperty("bodies", bodies);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grabWindow();
    shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/chat_emoji.png"));
    for (int i = 0; i < emoji.size(); ++i) {
        SCOPED_TRACE(emoji[i].toStdString());
        QQuickItem* bubble = findItem(window->contentItem(), QStringLiteral("bubble%1").arg(i));
        ASSERT_TRUE(bubble);
        const Ink ink =
            inkOf(shot.copy(bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height())).toAlignedRect()));
        EXPECT_GT(ink.drawn, 20);
        EXPECT_GT(ink.coloured, ink.drawn / 3);
    }
    QGuiApplication::setFont(previous);
}

}  // namespace
}  // namespace qv::test
