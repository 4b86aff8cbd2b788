// A text size written as a number in a page stays put when the user picks a
// larger text size, and a number radius drifts from the theme's: pages take
// both from the kit's tokens (AppTextSizes, AppFixedText, AppRadius), or
// work them out from a side (width / 2). This walks the pages' QML and names
// every font.pixelSize or radius that is a number, or has a number as a
// branch of a condition.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "support/qstring_printer.h"

namespace qv::ui {
namespace {

// Where numbers are allowed, and why.
struct Allowed {
    const char* pathPrefix;
    const char* reason;
};
constexpr Allowed kAllowed[] = {
    {"src/ui/kit/", "the kit's own controls, drawn from the same values the tokens give the pages"},
};

// The hand-written sizes of one file's text, as "line: statement".
QStringList handWrittenSizes(const QString& src) {
    static const QRegularExpression property(
        QStringLiteral("(?:^|[\\s;{])((?:font\\.pixelSize|radius)\\s*:\\s*([^;}\\n]*))"));
    // A number that is the whole value or a branch of a condition; an offset
    // or a factor (width / 2, size * 0.4) is worked out, not written.
    static const QRegularExpression number(QStringLiteral("(?:^|\\?\\s*|:\\s*)(\\d+(?:\\.\\d+)?)(?=\\s*$|\\s*:)"));
    static const QRegularExpression comment(QStringLiteral("//.*$"));
    QStringList out;
    const QStringList lines = src.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString(lines[i]).remove(comment);
        for (auto m = property.globalMatch(line); m.hasNext();) {
            const auto p = m.next();
            const QString value = p.captured(2).trimmed();
            for (auto n = number.globalMatch(value); n.hasNext();) {
                if (n.next().captured(1).toDouble() != 0) {
                    out << QStringLiteral("%1: %2").arg(i + 1).arg(p.captured(1).trimmed());
                    break;
                }
            }
        }
    }
    return out;
}

TEST(SizeTokenWalkTest, TheWalkNamesNumbersAndLeavesTokensAndWorkedOutSizes) {
    const struct {
        const char* qml;
        bool flagged;
    } cases[] = {
        {"Text { font.pixelSize: 14 }", true},
        {"Text { text: \"x\"; font.pixelSize: 13; color: \"red\" }", true},
        {"Rectangle { radius: 12 }", true},
        {"Rectangle { radius: 1.5 }", true},
        {"Text { font.pixelSize: wide ? 14 : 13 }", true},
        {"Text { font.pixelSize: wide ? AppTextSizes.body28 : 13 }", true},
        {"Text { font.pixelSize: level === 1 ? 18 : (level === 2) ? AppTextSizes.title34 : AppTextSizes.body32 }",
         true},
        {"Text { font.pixelSize: AppTextSizes.body28 }", false},
        {"Text { font.pixelSize: wide ? AppTextSizes.body28 : AppTextSizes.small26 }", false},
        {"Text { font.pixelSize: AppFixedText.glyph20 }", false},
        {"Rectangle { radius: AppRadius.r12 }", false},
        {"Rectangle { radius: width / 2 }", false},
        {"Rectangle { radius: parent.radius + 2 }", false},
        {"Text { font.pixelSize: avatar.size * 0.42 }", false},
        {"Rectangle { radius: wide ? AppRadius.r16 : 0 }", false},
        {"AvatarView { radius: -1 }", false},  // the avatar's "round" value, not a radius
        {"Rectangle { blurRadius: 12 }", false},
        {"Rectangle { color: \"red\" } // radius: 12", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!handWrittenSizes(QString::fromUtf8(c.qml)).isEmpty(), c.flagged) << c.qml;
    }
    // Each line is named once, with its number.
    EXPECT_EQ(handWrittenSizes(QStringLiteral("Item {\n  Text { font.pixelSize: 14; x: 2 }\n}")),
              QStringList{QStringLiteral("2: font.pixelSize: 14")});
}

TEST(SizeTokenWalkTest, PagesTakeTheirTextSizesAndRadiiFromTheTheme) {
    const QString root = QStringLiteral(QV_SOURCE_DIR);
    QStringList faults;
    int pages = 0;
    QDirIterator files(root + QStringLiteral("/src"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString rel = path.mid(root.size() + 1);
        if (std::any_of(std::begin(kAllowed), std::end(kAllowed),
                        [&](const Allowed& a) { return rel.startsWith(QLatin1String(a.pathPrefix)); })) {
            continue;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++pages;
        for (const QString& hit : handWrittenSizes(QString::fromUtf8(f.readAll()))) {
            faults << rel + u':' + hit;
        }
    }
    EXPECT_GT(pages, 200) << "the walk found too few pages: is the source folder right?";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
}  // namespace qv::ui
